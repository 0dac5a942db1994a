// The collection index reader over any file at the index's name: the open
// (schema check, making a new index for one that is no index), then every
// read and question of the store over every disk the file claims, then a
// write.
//
// Promises checked: nothing crashes or runs away (SQLite's sizes are
// bounded, the file's schema is never trusted); every failure is told as
// damage or as a failure of the index, never anything else; damage met on a
// read is set aside and the new index then works; a disk written is read
// back as it was written.
//
// Seeds: at start-up the target writes indexes made by the store itself
// (empty, one disk with every field, many entries) into the first corpus
// folder it is given, unless they are there already, so mutations start
// from real index files of this version.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "index/collection_index.h"

namespace {

constexpr char kCatalog[] = "FUZZ.QX7";
constexpr char kIndex[] = "FUZZ.QXI";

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

bool HasSeeds(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return true;  // no folder: nowhere to put them
  bool found = false;
  while (dirent* e = ::readdir(dir))
    found = found || std::string(e->d_name).rfind("seed-index", 0) == 0;
  ::closedir(dir);
  return found;
}

void WriteSeeds(const std::string& folder) {
  const std::string& home = qb::fuzz::Scratch().path();
  const int sizes[][2] = {{0, 0}, {1, 5}, {3, 300}};
  for (const auto& [disks, entries] : sizes) {
    std::remove(qb::fuzz::Scratch().File(kIndex).c_str());
    {
      auto opened = qb::CollectionIndex::Open(home, kCatalog);
      if (!opened.ok()) qb::fuzz::Finding("a seed index cannot be made");
      for (int d = 0; d < disks; ++d) {
        qb::IndexedDisk disk;
        std::vector<qb::IndexedEntry> list;
        MakeDisk("DISK" + std::to_string(d), entries, disk, list);
        if (!opened->index.ReplaceDisk(disk, list).ok()) qb::fuzz::Finding("a seed disk");
      }
    }
    std::ifstream in(qb::fuzz::Scratch().File(kIndex), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string seed =
        folder + "/seed-index-" + std::to_string(disks) + "x" + std::to_string(entries);
    qb::fuzz::WriteWhole(seed, bytes.data(), bytes.size());
  }
}

// Damage or a failure of the index are the only ways a step may fail.
void Told(const qb::Error& error) {
  if (error.code != qb::kIndexDamaged && error.code != qb::kIndexFailed)
    qb::fuzz::Finding("a failure neither damage nor an index failure");
}

// Every read the store offers, over every disk the file claims; the first
// failure.
qb::Status ReadEverything(qb::CollectionIndex& index) {
  QB_TRY_ASSIGN(std::vector<qb::CatalogDisk> stored, index.StoredDisks());
  if (stored.size() > 1000) stored.resize(1000);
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
    if (!HasSeeds(arg)) WriteSeeds(arg);
    break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& home = qb::fuzz::Scratch().path();
  for (const char* side : {"", ".D01", "-wal", "-shm", ".D01-wal", ".D01-shm"}) {
    std::remove((qb::fuzz::Scratch().File(kIndex) + side).c_str());
  }
  qb::fuzz::WriteWhole(qb::fuzz::Scratch().File(kIndex), data, size);

  auto opened = qb::CollectionIndex::Open(home, kCatalog);
  if (!opened.ok()) return Told(opened.error()), 0;
  qb::CollectionIndex& index = opened->index;
  qb::Status read = ReadEverything(index);
  if (!read.ok()) {
    Told(read.error());
    if (read.error().code != qb::kIndexDamaged) return 0;
    auto setAside = index.SetAside(read.error());
    if (!setAside.ok()) qb::fuzz::Finding("damage could not be set aside");
    if (!ReadEverything(index).ok()) qb::fuzz::Finding("the new index cannot be read");
  }
  CheckWrite(index);
  return 0;
}
