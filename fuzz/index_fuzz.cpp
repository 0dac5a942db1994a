// The collection index reader over any file at the index's name, with any
// WAL and rollback journal beside it: the open (journals kept aside or
// replayed, schema check, making a new index for one that is no index),
// then every read and question of the store over every disk the file
// claims, then a write. The input is the index's bytes, then after each
// separator (kPartSeparator) a -wal's and a -journal's, each written beside
// the index when its part is there.
//
// Promises checked: nothing crashes or runs away (SQLite's sizes are
// bounded, the file's schema is never trusted); every failure is told as
// damage or as a failure of the index, never anything else; a journal
// beside the index never changes what is read of the rows written before it
// (no record names it, so it is never the index's own): the reads are those
// of the index alone, and a journal set aside is kept byte for byte with a
// copy of the index; damage met on a read is set aside and the new index
// then works; a disk written is read back as it was written.
//
// Seeds: at start-up the target writes indexes made by the store itself
// (empty, one disk with every field, many entries), and an index with
// another index's WAL and with another database's hot rollback journal,
// into the first corpus folder it is given, unless they are there already,
// so mutations start from real files of this version.
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "index/collection_index.h"

namespace {

constexpr char kCatalog[] = "FUZZ.QX7";
constexpr char kIndex[] = "FUZZ.QXI";
constexpr std::string_view kPartSeparator = "\n--QXI-PART--\n";
const std::string kKeptNotice =
    "The index FUZZ.QXI had a journal it did not write beside it; kept with a copy of the index "
    "as FUZZ.QXI.D01.";

qb::IndexedEntry Entry(int k) {
  qb::IndexedEntry e;
  e.path = "\\SUB\\F" + std::to_string(k) + ".TXT";
  e.shortName = "F" + std::to_string(k) + ".TXT";
  e.longName = "File number " + std::to_string(k);
  e.size = 100 + k % 7;
  e.dosDate = 0x2A21;
  e.dosTime = static_cast<std::uint16_t>(k);
  e.attributes = 0x20;
  e.firstCluster = static_cast<std::uint32_t>(2 + k);
  e.hashes = {0x1234u + static_cast<std::uint32_t>(k % 7), std::string(32, 'a'),
              std::string(39, 'b') + static_cast<char>('0' + k % 7)};
  e.runs = {{0, 512 * (33 + k), 100}};
  if (k % 5 == 4) e.member = qb::ArchiveMember{"\\A.ZIP", 50, "deflate", 7u};
  return e;
}

// A disk of count entries, its fingerprint that of its names.
void MakeDisk(const std::string& name, int count, qb::IndexedDisk& disk,
              std::vector<qb::IndexedEntry>& entries) {
  entries.clear();
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    entries.push_back(Entry(k));
    names.push_back(entries.back().shortName);
  }
  disk = qb::IndexedDisk{};
  disk.name = name;
  disk.fingerprint = qb::ListFingerprint(name, names);
  disk.sourcePath = "/floppies/" + name + ".img";
  disk.volume = qb::FatVolumeFacts{12, 512, 1, 2880, 0xF0, 0x11223344u, "MSDOS5.0"};
  disk.hashed = true;
  disk.imageSize = 1474560;
  disk.image = {0xABCDu, std::string(32, 'c'), std::string(40, 'd')};
  disk.badSectors = {{1, 0, 3, 9728}};
}

bool HasSeed(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return true;  // no folder: nowhere to put them
  bool found = false;
  while (dirent* e = ::readdir(dir)) found = found || std::string(e->d_name).rfind(prefix, 0) == 0;
  ::closedir(dir);
  return found;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An index of disks disks of entries entries each, closed; while it was
// open, its WAL (SQLite keeps it only while the index is open).
std::string MakeIndex(int disks, int entries, std::string* wal = nullptr) {
  const std::string& home = qb::fuzz::Scratch().path();
  for (const char* side : {"", "-wal", "-shm", "-walid"})
    std::remove((qb::fuzz::Scratch().File(kIndex) + side).c_str());
  {
    auto opened = qb::CollectionIndex::Open(home, kCatalog);
    if (!opened.ok()) qb::fuzz::Finding("a seed index cannot be made");
    for (int d = 0; d < disks; ++d) {
      qb::IndexedDisk disk;
      std::vector<qb::IndexedEntry> list;
      MakeDisk("DISK" + std::to_string(d), entries, disk, list);
      if (!opened->index.ReplaceDisk(disk, list).ok()) qb::fuzz::Finding("a seed disk");
    }
    if (wal != nullptr) *wal = ReadFile(qb::fuzz::Scratch().File(kIndex) + "-wal");
  }
  return ReadFile(qb::fuzz::Scratch().File(kIndex));
}

// The rollback journal another database has while a write is under way.
std::string HotJournal() {
  const std::string path = qb::fuzz::Scratch().File("other.db");
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  std::string journal;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db,
                   "PRAGMA journal_mode = DELETE; CREATE TABLE t (x); WITH RECURSIVE n(i) AS "
                   "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) INSERT INTO t SELECT "
                   "randomblob(1000) FROM n; PRAGMA cache_size = 2; BEGIN; UPDATE t SET x = "
                   "randomblob(1000);",
                   nullptr, nullptr, nullptr) == SQLITE_OK) {
    journal = ReadFile(path + "-journal");
  }
  sqlite3_close_v2(db);
  std::remove(path.c_str());
  return journal;
}

void WriteSeed(const std::string& folder, const std::string& name, const std::string& bytes) {
  qb::fuzz::WriteWhole(folder + "/" + name, bytes.data(), bytes.size());
}

void WriteSeeds(const std::string& folder) {
  const std::string separator(kPartSeparator);
  if (!HasSeed(folder, "seed-index")) {
    const int sizes[][2] = {{0, 0}, {1, 5}, {3, 300}};
    for (const auto& [disks, entries] : sizes) {
      WriteSeed(folder, "seed-index-" + std::to_string(disks) + "x" + std::to_string(entries),
                MakeIndex(disks, entries));
    }
  }
  if (!HasSeed(folder, "seed-journal")) {
    std::string wal;
    MakeIndex(2, 20, &wal);
    const std::string index = MakeIndex(1, 5);
    WriteSeed(folder, "seed-journal-foreign-wal", index + separator + wal);
    WriteSeed(folder, "seed-journal-rollback", index + separator + separator + HotJournal());
  }
}

// Damage or a failure of the index are the only ways a step may fail.
void Told(const qb::Error& error) {
  if (error.code != qb::kIndexDamaged && error.code != qb::kIndexFailed)
    qb::fuzz::Finding("a failure neither damage nor an index failure");
}

// Every read the store offers, over every disk the file claims; the first
// failure. digest, when given, gains the disks and entries read.
qb::Status ReadEverything(qb::CollectionIndex& index, std::string* digest = nullptr) {
  QB_TRY_ASSIGN(std::vector<qb::CatalogDisk> stored, index.StoredDisks());
  if (stored.size() > 1000) stored.resize(1000);
  if (digest != nullptr) {
    for (const qb::CatalogDisk& disk : stored)
      *digest += disk.name + "=" + std::to_string(disk.fingerprint.value) + "\n";
  }
  stored.push_back({"NOT THERE", {}});
  QB_TRY_ASSIGN(qb::IndexView view, index.View(stored));
  QB_TRY(view.ReadDisks());
  for (std::size_t k = 0; k < stored.size() && k < 50; ++k) QB_TRY(view.ReadDisk(k, true));
  // The exports' scan first: its entries, each as the full scan must give it.
  std::vector<std::string> listed;
  {
    QB_TRY_ASSIGN(qb::ListingScan listing, view.ScanListing());
    qb::ListedEntry entry;
    for (;;) {
      QB_TRY_ASSIGN(const bool more, listing.Next(entry));
      if (!more) break;
      listed.push_back(std::to_string(entry.order) + ":" + std::to_string(entry.position) + ":" +
                       std::string(entry.path) + ":" + std::string(entry.longName) + ":" +
                       std::to_string(entry.size) + ":" + std::string(entry.archivePath) + ":" +
                       std::string(entry.sha1));
    }
  }
  QB_TRY_ASSIGN(qb::EntryScan scan, view.ScanEntries());
  qb::ScannedEntry entry;
  for (std::size_t k = 0;; ++k) {
    QB_TRY_ASSIGN(const bool more, scan.Next(entry));
    if (!more) {
      if (k != listed.size()) qb::fuzz::Finding("the exports' scan gave more entries");
      break;
    }
    const qb::IndexedEntry& e = entry.entry;
    const std::string full = std::to_string(entry.order) + ":" + std::to_string(entry.position) +
                             ":" + e.path + ":" + e.longName + ":" + std::to_string(e.size) + ":" +
                             (e.member ? e.member->archivePath : std::string()) + ":" +
                             e.hashes.sha1;
    if (k >= listed.size() || listed[k] != full)
      qb::fuzz::Finding("the exports' scan and the full scan differ");
  }
  if (digest != nullptr) {
    for (const std::string& line : listed) *digest += line + "\n";
  }
  QB_TRY(view.FindDupes(0));
  QB_TRY(view.FindRedundantDisks());
  QB_TRY(view.FindImages({1474560, {0xABCDu, "", ""}}));
  QB_TRY(view.FindFiles({100, {std::nullopt, "", std::string(39, 'b') + "0"}}));
  QB_TRY(view.FindFiles({101, {0x1235u, "", ""}}));
  return qb::Ok();
}

// A disk written must read back as written.
void CheckWrite(qb::CollectionIndex& index) {
  qb::IndexedDisk disk;
  std::vector<qb::IndexedEntry> entries;
  MakeDisk("WRITTEN", 6, disk, entries);
  qb::Status written = index.ReplaceDisk(disk, entries);
  if (!written.ok()) return Told(written.error());
  auto view = index.View({{disk.name, disk.fingerprint}});
  if (!view.ok()) return Told(view.error());
  auto rows = view->ReadDisk(0, true);
  if (!rows.ok()) return Told(rows.error());
  if (rows->state != qb::DiskState::kCurrent || rows->disk != disk || rows->entries != entries)
    qb::fuzz::Finding("a disk written does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int k = 1; k < *argc; ++k) {
    const std::string arg = (*argv)[k];
    struct stat st {};
    if (arg.empty() || arg[0] == '-' || ::stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    WriteSeeds(arg);
    break;
  }
  return 0;
}

namespace {

// A folder of the scratch folder, emptied.
std::string EmptyFolder(const char* name) {
  const std::string folder = qb::fuzz::Scratch().File(name);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directory(folder, ignored);
  return folder;
}

void Write(const std::string& path, std::string_view bytes) {
  qb::fuzz::WriteWhole(path, bytes.data(), bytes.size());
}

// What the open and the reads of the index in home give: the failure, or
// the rows read and the read's failure.
std::string Reads(qb::Result<qb::CollectionIndex::Opened>& opened) {
  if (!opened.ok()) return "not opened: " + opened.error().message;
  std::string digest;
  qb::Status read = ReadEverything(opened->index, &digest);
  return digest + (read.ok() ? "" : "failed: " + read.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The parts: the index, then a -wal and a -journal when their separators are there.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = input.find(kPartSeparator, at);
    if (end == std::string_view::npos || parts.size() == 2) {
      parts.push_back(input.substr(at));
      break;
    }
    parts.push_back(input.substr(at, end - at));
    at = end + kPartSeparator.size();
  }
  const std::string index = std::string(parts[0]);

  // The index alone, as the journals must leave it.
  const std::string alone = EmptyFolder("alone");
  Write(alone + "/" + kIndex, index);
  std::string expected;
  {
    auto reference = qb::CollectionIndex::Open(alone, kCatalog);
    expected = Reads(reference);
  }

  const std::string home = EmptyFolder("home");
  const std::string path = home + "/" + kIndex;
  Write(path, index);
  if (parts.size() > 1) Write(path + "-wal", parts[1]);
  if (parts.size() > 2) Write(path + "-journal", parts[2]);
  auto opened = qb::CollectionIndex::Open(home, kCatalog);
  if (Reads(opened) != expected) qb::fuzz::Finding("a journal beside the index changed its rows");
  if (!opened.ok()) return Told(opened.error()), 0;
  if (opened->notice.rfind(kKeptNotice, 0) == 0) {
    // Kept as found: the index and every journal.
    if (ReadFile(path + ".D01") != index) qb::fuzz::Finding("the index's copy differs");
    if (parts.size() > 1 && ReadFile(path + ".D01-wal") != parts[1])
      qb::fuzz::Finding("the WAL kept differs");
    if (parts.size() > 2 && ReadFile(path + ".D01-journal") != parts[2])
      qb::fuzz::Finding("the journal kept differs");
  } else if (parts.size() > 2) {
    qb::fuzz::Finding("a rollback journal was not kept aside");
  }
  qb::CollectionIndex& store = opened->index;
  qb::Status read = ReadEverything(store);
  if (!read.ok()) {
    Told(read.error());
    if (read.error().code != qb::kIndexDamaged) return 0;
    auto setAside = store.SetAside(read.error());
    if (!setAside.ok()) qb::fuzz::Finding("damage could not be set aside");
    if (!ReadEverything(store).ok()) qb::fuzz::Finding("the new index cannot be read");
  }
  CheckWrite(store);
  return 0;
}
