/*
 * Generates the benchmark's data. The catalog is filled through the catalog's own append, comment
 * and slot calls with pseudo-random 8.3 names and comments, and each name, comment and report cell
 * is mirrored as a line in the plain-text reference files. The index is built from the catalog
 * that WriteBenchCatalog left, so it must run after it. The folder tree holds empty files, and the
 * FAT images are built by spawning mkfs.fat and mcopy through RunQuietly. The generators that draw
 * names seed their own std::mt19937, so the same seed gives the same data. WriteImageShelf formats
 * one model image and patches its label and serial into each copy.
 */
#include "bench/bench_data.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "catalog/catalog_format.h"
#include "catalog/home_file.h"
#include "command/index_upkeep.h"
#include "command/settings.h"
#include "index/collection_index.h"
#include "platform/text.h"

// The spawned tools inherit this process's environment through it, PATH included.
extern char** environ;

namespace qb::bench {

namespace {

using Random = std::mt19937;

constexpr std::array<std::string_view, 48> kStems = {
    "README",  "SETUP",  "INSTALL", "CONFIG", "AUTOEXEC",  "COMMAND", "GAME",    "LEVEL",
    "DATA",    "REPORT", "LETTER",  "BUDGET", "INVOICE",   "PHOTO",   "MUSIC",   "SOUND",
    "DRIVER",  "MOUSE",  "PRINT",   "FONT",   "CHAPTER",   "NOTES",   "TODO",    "BACKUP",
    "ARCHIVE", "UTIL",   "TOOLS",   "PATCH",  "UPDATE",    "HELP",    "INDEX",   "MENU",
    "SCORE",   "MAP",    "TILE",    "SPRITE", "PALETTE",   "LEDGER",  "PAYROLL", "CLIENTS",
    "MODEM",   "TERM",   "EDITOR",  "SPELL",  "THESAURUS", "MACRO",   "SCRIPT",  "FORM"};

constexpr std::array<std::string_view, 32> kExtensions = {
    "TXT", "DOC", "EXE", "COM", "BAT", "SYS", "DAT", "ZIP", "ARC", "LZH", "BAS",
    "PAS", "C",   "H",   "OBJ", "LIB", "DBF", "WK1", "WKS", "PCX", "GIF", "BMP",
    "FNT", "DRV", "OVL", "CFG", "INI", "HLP", "",    "BAK", "ASM", "SAV"};

constexpr std::array<std::string_view, 10> kLabelStems = {
    "GAMES", "WORK", "BACKUP", "UTILS", "DOCS", "MUSIC", "PHOTOS", "SRC", "ARCHIVE", "INSTALL"};

constexpr std::array<std::string_view, 40> kWords = {
    "backup",  "of",     "the",     "latest", "version",   "do",         "not",   "delete",
    "from",    "Bob",    "tax",     "year",   "shareware", "registered", "copy",  "old",
    "letters", "to",     "Mary",    "budget", "for",       "1991",       "needs", "VGA",
    "runs",    "under",  "Windows", "3.0",    "source",    "code",       "final", "draft",
    "scanned", "photos", "Turbo",   "Pascal", "game",      "saves",      "keep",  "this"};

// Returns a value in [0, n); n must be above zero.
int Pick(Random& random, int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

// An 8.3 name: a stem, often numbered, cut to 8, and an extension.
std::string FileName(Random& random) {
  std::string stem;
  // About one name in 20000 takes the rare fragment, so a search for it finds only a handful of
  // entries.
  if (Pick(random, 20000) == 0) {
    stem = std::string(kRareNameFragment);
  } else {
    stem = std::string(kStems[static_cast<std::size_t>(Pick(random, kStems.size()))]);
  }
  // Two stems in three get a number from 0 to 99, and the stem is shortened so that both fit in 8:
  // "THESAURUS" with "42" gives "THESAU42".
  if (Pick(random, 3) != 0) {
    const std::string number = std::to_string(Pick(random, 100));
    stem = stem.substr(0, 8 - std::min<std::size_t>(8, number.size())) + number;
  }
  // Covers stems left without a number, e.g. "THESAURUS" becomes "THESAURU".
  stem = stem.substr(0, 8);
  const std::string_view ext =
      kExtensions[static_cast<std::size_t>(Pick(random, kExtensions.size()))];
  // The empty string in kExtensions yields a name with no dot.
  return ext.empty() ? stem : stem + "." + std::string(ext);
}

std::string Comment(Random& random) {
  std::string text;
  // Three to nine words.
  const int words = 3 + Pick(random, 7);
  // About one comment in 2000 has the rare fragment at word index rare; -1 matches no w.
  const int rare = Pick(random, 2000) == 0 ? Pick(random, words) : -1;
  for (int w = 0; w < words; ++w) {
    if (!text.empty()) text += ' ';
    text += w == rare ? std::string(kRareCommentFragment)
                      : std::string(kWords[static_cast<std::size_t>(Pick(random, kWords.size()))]);
  }
  return text;
}

std::string DiskLabel(int k) {
  char number[8];
  // k = 1234 gives "234", stem index 4 ("DOCS") and extra "1", so the label is "DOCS1 234", with
  // the stem cut to leave room for the blank and three digits.
  std::snprintf(number, sizeof number, "%03d", k % 1000);
  const std::string stem(kLabelStems[static_cast<std::size_t>(k) % kLabelStems.size()]);
  // Above 999 disks the numbers repeat under another stem.
  const std::string extra = k >= 1000 ? std::to_string(k / 1000) : "";
  return (stem + extra).substr(0, kDiskNameSize - 4) + " " + number;
}

}  // namespace

CatalogResult WriteBenchCatalog(const std::string& home, const CatalogShape& shape,
                                const ReferenceFiles& files) {
  const std::string name(kBenchCatalogName);
  std::error_code ignored;
  // A fresh catalog each time; the error when no old one exists is ignored.
  std::filesystem::remove(HomeFile(home, name), ignored);
  // Two slots more than disks: room for the folder and the diskette image
  // that Add/Update reads.
  if (CatalogResult r = CreateCatalog(home, name, std::min(shape.disks + 2, kMaxCatalogSlots));
      !r.ok())
    return r;
  Settings settings;
  settings.catalogName = name;
  // A nonzero result is an errno-style code, passed on in the result.
  if (int err = WriteSettings(home, settings))
    return {CatalogStatus::kWriteFailed, err, "Unable to write the settings file."};

  std::ofstream names(files.names, std::ios::binary | std::ios::trunc);
  std::ofstream comments(files.comments, std::ios::binary | std::ios::trunc);
  std::ofstream cells(files.cells, std::ios::binary | std::ios::trunc);
  if (!names || !comments || !cells)
    return {CatalogStatus::kWriteFailed, errno, "Unable to write the reference files."};

  Catalog catalog;
  // The catalog is loaded after creation so that the append and write calls below act on it.
  if (CatalogResult r = catalog.Load(home, name); !r.ok()) return r;
  Random random(shape.seed);
  std::vector<std::string> entries;
  for (int d = 0; d < shape.disks; ++d) {
    const std::string label = DiskLabel(d);
    entries.clear();
    for (int e = 0; e < shape.entriesPerDisk; ++e) entries.push_back(FileName(random));
    // Each disk's list starts at the catalog's current end, and its entries are appended back to
    // back from there, which the entryPos arithmetic below relies on.
    Result<std::int32_t> end = catalog.EndPosition();
    if (!end) return AsCatalogResult(end.TakeError());
    const std::int32_t listPos = *end;
    for (const std::string& entry : entries) {
      if (CatalogResult r = catalog.AppendFileEntry(entry); !r.ok()) return r;
      names << entry << '\n';
      // One cells line per entry: the name padded to kFileNameSize, a blank, the disk label;
      // unsorted.
      cells << FixedText(entry, kFileNameSize) << ' ' << label << '\n';
    }
    for (std::size_t e = 0; e < entries.size(); ++e) {
      // With commentPercent 10, only draws 0 to 9 of 100 get a comment.
      if (Pick(random, 100) >= shape.commentPercent) continue;
      const std::string text = Comment(random);
      std::int32_t commentPos = 0;
      // Entry e lies kFileEntrySize * e bytes after listPos, computed in 64 bits before narrowing.
      const auto entryPos =
          static_cast<std::int32_t>(listPos + kFileEntrySize * static_cast<std::int64_t>(e));
      if (CatalogResult r = catalog.WriteComment(entryPos, 0, 0, text, commentPos); !r.ok())
        return r;
      comments << text << '\n';
    }
    // Free space drawn from 0 to 1399.
    const auto freeK = static_cast<std::int16_t>(Pick(random, 1400));
    // Disk d goes into slot d + 1; the slot is written after its list and comments and records
    // listPos and the entry count.
    if (CatalogResult r = catalog.WriteDiskSlot(catalog.SlotPosition(d + 1), label, listPos,
                                                static_cast<std::int16_t>(entries.size()), freeK);
        !r.ok())
      return r;
  }
  names.close();
  comments.close();
  cells.close();
  // Close flushes the streams, so a failed final write shows only in the state checked here.
  if (!names || !comments || !cells)
    return {CatalogStatus::kWriteFailed, errno, "Unable to write the reference files."};
  return {};
}

bool WriteBenchIndex(const std::string& home) {
  const std::string name(kBenchCatalogName);
  std::error_code ignored;
  // The catalog name with its last three characters replaced: BENCH.QX7 becomes BENCH.QXI.
  const std::string index = HomeFile(home, name.substr(0, name.size() - 3) + "QXI");
  // The index file and its write-ahead log and shared-memory files are all removed, so the run
  // builds a new index.
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(index + end, ignored);
  Catalog catalog;
  if (!catalog.LoadForReading(home, name).ok()) return false;
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, name);
  if (!opened.ok()) return false;
  Result<IndexWriteRun> run = opened->index.BeginRun();
  if (!run.ok()) return false;
  std::vector<std::string> names;
  std::vector<IndexedEntry> entries;
  // Incremented before each use, so each disk's volume facts carry a distinct serial.
  std::uint32_t serial = 0x1a2b0000;
  for (const DiskRecord& record : catalog.disks()) {
    const Result<std::vector<FileEntry>> list =
        catalog.ReadFileList(record.listPos, record.fileCount);
    if (!list) return false;
    names.clear();
    for (const FileEntry& entry : *list) names.push_back(entry.fileName);
    // The index stores the name and fingerprint this key gives for the disk's name, names, list
    // position and free space.
    const CatalogDisk key = IndexKeyOf(record.diskName, names, record.listPos, record.freeK);
    IndexedDisk disk;
    disk.name = key.name;
    disk.fingerprint = key.fingerprint;
    disk.sourcePath = "/home/user/floppies/" + key.name + ".img";
    // 2880 sectors of 512 bytes.
    disk.imageSize = 1474560;
    disk.imageMtimeNs = 670000000LL * 1000000000LL;
    disk.volume = FatVolumeFacts{12, 512, 1, 2880, 0xF0, ++serial, "MSDOS5.0"};
    disk.readTime = 1765000000;
    disk.programVersion = "7.00";
    entries.clear();
    std::uint32_t cluster = 2;
    for (std::size_t e = 0; e < names.size(); ++e) {
      IndexedEntry entry;
      entry.shortName = WithoutTrailingBlanks(names[e]);
      entry.path = (e % 10 == 9 ? "\\SUB" + std::to_string(e % 7) + "\\" : "\\") + entry.shortName;
      // Every fifth entry, starting with the first, gets a long name.
      if (e % 5 == 0) entry.longName = "A long name for " + entry.shortName;
      // Sizes stay below 60000 and follow from the index and the running cluster, so reruns give
      // the same rows.
      entry.size = static_cast<std::int64_t>((e * 7919 + cluster) % 60000);
      // DOS date packing: years since 1980 from bit 9, month from bit 5, day in the low bits; e =
      // 13 gives 1991-02-14.
      entry.dosDate =
          static_cast<std::uint16_t>(((1991 - 1980) << 9) | ((1 + e % 12) << 5) | (1 + e % 28));
      // Hours from bit 11, minutes from bit 5, seconds always zero.
      entry.dosTime = static_cast<std::uint16_t>(((e % 24) << 11) | ((e % 30) << 5));
      // 0x20 is the archive bit; every 13th entry also has 0x01, read-only.
      entry.attributes = e % 13 == 0 ? 0x21 : 0x20;
      entry.firstCluster = cluster;
      // The next first cluster moves past this file, so ranges never overlap: size 1000 takes 2
      // clusters.
      cluster += static_cast<std::uint32_t>(entry.size / 512 + 1);
      entries.push_back(std::move(entry));
    }
    // Disks are added in one run and committed once at the end; any failure returns before the
    // commit.
    if (!run->Add(disk, entries).ok()) return false;
  }
  return run->Commit().ok();
}

int WriteTree(const std::string& dir, int files, std::uint32_t seed) {
  Random random(seed);
  // Fails when dir already exists.
  if (mkdir(dir.c_str(), 0755) != 0) return errno;
  // Three levels of ten folders; the files go into the innermost ones.
  constexpr int kFan = 10;
  constexpr int kLeaves = kFan * kFan * kFan;
  int made = 0;
  for (int leaf = 0; leaf < kLeaves; ++leaf) {
    std::string path = dir;
    for (int level = 0; level < 3; ++level) {
      // The leaf's three decimal digits choose the folder at each level: leaf 472 lies in
      // DOCS0/SRC1/BACKUP2.
      const int part = (leaf / (level == 0 ? kFan * kFan : level == 1 ? kFan : 1)) % kFan;
      path += "/" + std::string(kLabelStems[static_cast<std::size_t>(part)]).substr(0, 6) +
              std::to_string(level);
      // Outer folders are shared by 100 or 10 leaves, so an existing one is expected.
      if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    }
    // Spreads files evenly: 30000 files give 30 per leaf; 30500 give 31 to the first 500 leaves.
    const int here = files / kLeaves + (leaf < files % kLeaves ? 1 : 0);
    for (int f = 0; f < here; ++f, ++made) {
      // The stem carries the file's number, so names never repeat in a folder.
      std::string name = FileName(random);
      const std::size_t dot = name.find('.');
      const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
      const std::string number = std::to_string(f);
      // With no dot, dot is npos and the limit becomes 8 minus the number's length.
      name = name.substr(0, std::min<std::size_t>(dot, 8 - number.size())) + number + ext;
      const int fd =
          open((path + "/" + name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) return errno;
      close(fd);
    }
  }
  // Catches a total that the per-leaf split did not reach.
  if (made != files) return EINVAL;
  // The folder's volume label, as a folder drive keeps it.
  std::ofstream label(dir + "/" + std::string(kTreeLabelFile), std::ios::binary);
  label << kTreeLabel << '\n';
  label.close();
  return label ? 0 : EIO;
}

bool RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr go to /dev/null; stdin is inherited.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns its error number instead of setting errno.
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteFloppyImage(const std::string& path, const std::string& staging, std::uint32_t seed) {
  Random random(seed);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove_all(staging, ignored);
  // Returns false also for an existing folder, which the removal just above rules out.
  if (!std::filesystem::create_directories(staging, ignored)) return false;
  // 2847 clusters of 512 bytes: 200 files in the root and four folders of
  // 600 files of one cluster each fill about 97 % of it.
  auto writeFiles = [&](const std::string& folder, int count) {
    for (int f = 0; f < count; ++f) {
      const std::string number = std::to_string(f);
      std::string name = FileName(random);
      const std::size_t dot = name.find('.');
      const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
      name = name.substr(0, std::min<std::size_t>(dot, 8 - number.size())) + number + ext;
      std::ofstream out(folder + "/" + name, std::ios::binary);
      // 1 to 500 bytes, so each file takes exactly one 512-byte cluster.
      out << std::string(static_cast<std::size_t>(1 + Pick(random, 500)), 'x');
      if (!out) return false;
    }
    return true;
  };
  if (!writeFiles(staging, 200)) return false;
  for (int k = 0; k < 4; ++k) {
    const std::string folder =
        staging + "/" + std::string(kLabelStems[static_cast<std::size_t>(k)]);
    if (!std::filesystem::create_directory(folder, ignored) || !writeFiles(folder, 600))
      return false;
  }
  // -C creates the image file itself, 1440 K in size, labelled BENCHFLOPPY.
  if (!RunQuietly({"mkfs.fat", "-C", "-n", "BENCHFLOPPY", path, "1440"})) return false;
  // -s copies folders recursively into the image's root, ::/.
  std::vector<std::string> copy = {"mcopy", "-s", "-i", path};
  for (const auto& item : std::filesystem::directory_iterator(staging))
    copy.push_back(item.path().string());
  copy.push_back("::/");
  const bool copied = RunQuietly(copy);
  // Staging is removed whether or not the copy succeeded.
  std::filesystem::remove_all(staging, ignored);
  return copied;
}

namespace {

std::string ShelfLabel(int number) {
  char label[16];
  // 12 gives "SHELF0012".
  std::snprintf(label, sizeof label, "SHELF%04d", number);
  return label;
}

}  // namespace

bool WriteImageShelf(const std::string& dir, int count, const std::string& staging) {
  std::error_code ignored;
  std::filesystem::remove_all(staging, ignored);
  std::filesystem::create_directories(dir, ignored);
  if (!std::filesystem::create_directories(staging + "/files/DOCS", ignored) ||
      !std::filesystem::create_directories(staging + "/files/GAMES", ignored))
    return false;
  // 40 files of 69 clusters each fill 2760 of the 2847 clusters.
  for (int f = 0; f < 40; ++f) {
    // Files 0 to 29 go in the root, 30 to 34 in DOCS, 35 to 39 in GAMES.
    const std::string folder = f < 30 ? "" : f < 35 ? "DOCS/" : "GAMES/";
    std::ofstream out(staging + "/files/" + folder + "FILE" + std::to_string(f) + ".DAT",
                      std::ios::binary);
    // 35000 bytes round up to 69 clusters of 512.
    out << std::string(35000, static_cast<char>('a' + f % 26));
    if (!out) return false;
  }
  const std::string model = staging + "/model.img";
  // The model's volume ID is replaced in each copy below.
  if (!RunQuietly({"mkfs.fat", "-C", "-n", ShelfLabel(0), "-i", "12340000", model, "1440"}))
    return false;
  std::vector<std::string> copy = {"mcopy", "-s", "-i", model};
  for (const auto& item : std::filesystem::directory_iterator(staging + "/files"))
    copy.push_back(item.path().string());
  copy.push_back("::/");
  if (!RunQuietly(copy)) return false;
  std::ifstream in(model, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(staging, ignored);
  // The label stands in the boot sector and in the root's label entry.
  const std::string oldLabel = ShelfLabel(0) + "  ";
  std::vector<std::size_t> labelAt;
  for (std::size_t at = bytes.find(oldLabel); at != std::string::npos;
       at = bytes.find(oldLabel, at + 1))
    labelAt.push_back(at);
  // Any count other than the two expected places means the layout is not the one assumed, and
  // patching would go wrong.
  if (labelAt.size() != 2) return false;
  // Offset of the volume serial in a FAT12 boot sector's extended parameter block.
  constexpr std::size_t kSerialOffset = 39;
  for (int n = 1; n <= count; ++n) {
    std::string image = bytes;
    const std::string label = ShelfLabel(n) + "  ";
    // Old and new labels have the same length, so the image keeps its size.
    for (const std::size_t at : labelAt) image.replace(at, label.size(), label);
    // Little-endian: n = 1000 writes bytes E8 03 00 00.
    for (int k = 0; k < 4; ++k)
      image[kSerialOffset + static_cast<std::size_t>(k)] =
          static_cast<char>((static_cast<unsigned>(n) >> (8 * k)) & 0xFF);
    std::ofstream out(dir + "/" + ShelfLabel(n) + ".img", std::ios::binary);
    out << image;
    if (!out) return false;
  }
  return true;
}

}  // namespace qb::bench
