// What the index tests share: records with every field set, a catalog's
// disk list made from them, and opening an index that must open.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "index/collection_index.h"

namespace qb {

// For gtest's messages: an entry by its path and size.
inline void PrintTo(const IndexedEntry& entry, std::ostream* out) {
  *out << entry.path << " (" << entry.size << " bytes)";
}

}  // namespace qb

namespace qb::test {

// One diskette's reading with every field of the disk and of each entry
// set (a file in a folder with a long name, an archive member, a file on a
// bad sector with two byte runs), told apart by seed.
struct SampleDisk {
  IndexedDisk disk;
  std::vector<IndexedEntry> entries;
};

inline std::string Hex(unsigned seed, std::size_t digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t k = 0; k < digits; ++k) text += kDigits[(seed * 7 + k * 3) % 16];
  return text;
}

inline Hashes SampleHashes(unsigned seed) {
  return Hashes{0x10000000u + seed, Hex(seed, 32), Hex(seed + 1, 40)};
}

// The 12-character names the catalog would list for these entries.
inline std::vector<std::string> ListNames(const std::vector<IndexedEntry>& entries) {
  std::vector<std::string> names;
  for (const IndexedEntry& e : entries) names.push_back(e.shortName);
  return names;
}

inline SampleDisk MakeSampleDisk(const std::string& name, unsigned seed) {
  SampleDisk s;
  IndexedEntry file;
  file.path = "\\DOCS\\LETTER" + std::to_string(seed) + ".TXT";
  file.shortName = "LETTER" + std::to_string(seed % 10) + ".TXT";
  file.longName = "Letter to the editor, " + std::to_string(seed) + " \xc3\xa9t\xc3\xa9.txt";
  file.size = 1000 + seed;
  file.dosDate = static_cast<std::uint16_t>(0x1A21 + seed);
  file.dosTime = static_cast<std::uint16_t>(0x6000 + seed);
  file.attributes = 0x21;
  file.firstCluster = 2 + seed;
  file.hashes = SampleHashes(seed);
  file.runs = {{0, 16896, 512}, {512, 40960, 1000 + seed - 512}};

  IndexedEntry archive;
  archive.path = "\\ARC.ZIP";
  archive.shortName = "ARC.ZIP";
  archive.size = 300;
  archive.dosDate = 0x2A21;
  archive.dosTime = 0x1234;
  archive.attributes = 0x20;
  archive.firstCluster = 40 + seed;
  archive.hashes = SampleHashes(seed + 100);
  archive.onBadSector = true;
  archive.runs = {{0, 70000, 300}};

  IndexedEntry member;
  member.path = "src/very long folder name/main program file.c";
  member.shortName = "main program";
  member.size = 4000 + seed;
  member.dosDate = 0x2A22;
  member.dosTime = 0x0001;
  member.attributes = 0;
  member.member = ArchiveMember{"\\ARC.ZIP", 120, "deflate", 0xCAFEBABEu};

  s.entries = {file, archive, member};
  IndexedDisk& d = s.disk;
  d.name = name;
  d.fingerprint = ListFingerprint(name, ListNames(s.entries));
  d.sourcePath = "/home/user/floppies/" + name + ".imd";
  d.sourceKind = SourceKind::kImageDisk;
  d.imageSize = 368640 + seed;
  d.imageMtimeNs = 1700000000123456789LL + seed;
  d.volume = FatVolumeFacts{12, 512, 2, 720, 0xFD, 0x1234ABCDu + seed, "MSDOS5.0"};
  d.readTime = 1710000000 + seed;
  d.programVersion = "7.00";
  d.hashed = true;
  d.image = SampleHashes(seed + 200);
  d.decodedSize = 368640;
  d.decoded = SampleHashes(seed + 300);
  d.badSectors = {{3, 1, 7, 3 * 18 * 512 + 9 * 512 + 6 * 512}, {3, 1, 8, 38400}};
  return s;
}

inline CatalogDisk CatalogEntryOf(const SampleDisk& s) {
  return {s.disk.name, ListFingerprint(s.disk.name, ListNames(s.entries))};
}

inline CollectionIndex OpenIndex(const std::string& home, const std::string& catalog = "TEST.QX7") {
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, catalog);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
  if (!opened.ok()) return CollectionIndex();
  EXPECT_EQ(opened->notice, "");
  return std::move(opened->index);
}

}  // namespace qb::test
