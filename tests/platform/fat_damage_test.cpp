// Damaged and hostile images: every call ends with a code, nothing hangs,
// nothing is written.
#include <gtest/gtest.h>

#include <functional>

#include "fat_test_support.h"
#include "platform/fat_volume.h"

namespace qb {
namespace {

using namespace fattest;

// A 360K diskette as mformat lays it out: FATs at sectors 1 and 3, the root's
// 112 entries at sector 5, 1024-byte clusters from sector 12 on.
constexpr long kFat0 = 512, kFat1 = 1536, kRoot = 2560, kData = 6144;
constexpr long Cluster(unsigned n) { return kData + (static_cast<long>(n) - 2) * 1024; }

void SetFat12(const std::string& image, unsigned cluster, unsigned value) {
  SetFat12Entry(image, {kFat0, kFat1}, cluster, value);
}

class FatDamageTest : public ::testing::Test {
 protected:
  // BIG.DAT: 5000 bytes in clusters 2-6, root entry 0; SUB: cluster 7, root
  // entry 1, holding C.TXT in cluster 8.
  void SetUp() override {
    image = dir / "d.img";
    std::string big(5000, 'b');
    WriteAll(dir / "big", big);
    WriteAll(dir / "c", "cee");
    const std::string i = " -i " + Quote(image) + " ";
    ASSERT_EQ(Sh("set -e; mformat -C -f 360 -N 1" + i + "::; mcopy" + i + Quote(dir / "big") +
                 " ::BIG.DAT; mmd" + i + "::SUB; mcopy" + i + Quote(dir / "c") + " ::SUB/C.TXT"),
              0);
    const std::string b = ReadAll(image);
    ASSERT_EQ(b.substr(kRoot, 11), "BIG     DAT");
    ASSERT_EQ(b.substr(kRoot + 32, 11), "SUB        ");
    ASSERT_EQ(b.substr(Cluster(7) + 64, 11), "C       TXT");
  }

  // Reads all of a file: the code of the first failure.
  static int ReadFile(Volume& volume, const DosPath& path, std::string* content = nullptr) {
    std::unique_ptr<FileReader> reader;
    if (const int rc = volume.OpenFile(path, reader)) return rc;
    std::string buffer(100000, '\0');
    std::size_t count = 0;
    const int rc = reader->ReadAt(0, buffer.data(), buffer.size(), count);
    if (content != nullptr) *content = buffer.substr(0, count);
    return rc;
  }
  int ReadBig() {
    auto volume = Open(image);
    return volume == nullptr ? -1 : ReadFile(*volume, {"BIG.DAT"});
  }

  // Deleting BIG.DAT is refused for its damaged chain and changes nothing.
  void ExpectDeleteRefused(VolumeDamage::Kind damage) {
    const std::string before = Checksum(image);
    auto volume = Open(image);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->DeleteFile({"BIG.DAT"}), dos::kWriteProtected);
    EXPECT_EQ(volume->WriteDamage().kind, damage);
    EXPECT_EQ(volume->WriteDamage().path, DosPath{"BIG.DAT"});
    EXPECT_EQ(Checksum(image), before);
  }

  TempFolder dir;
  std::string image;
};

TEST_F(FatDamageTest, BrokenChainsOfAFile) {
  using Kind = VolumeDamage::Kind;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
    int code;
    Kind kind;
  };
  const Case cases[] = {
      {"loop back to the start", [](const std::string& img) { SetFat12(img, 4, 2); },
       dos::kDataError, Kind::kLoops},
      {"loop onto itself", [](const std::string& img) { SetFat12(img, 3, 3); }, dos::kDataError,
       Kind::kLoops},
      {"cluster past the last", [](const std::string& img) { SetFat12(img, 3, 0xFF0); },
       dos::kSectorNotFound, Kind::kStray},
      {"free cluster in the chain", [](const std::string& img) { SetFat12(img, 3, 0); },
       dos::kDataError, Kind::kStray},
      {"bad cluster in the chain", [](const std::string& img) { SetFat12(img, 3, 0xFF7); },
       dos::kDataError, Kind::kStray},
      {"first cluster out of range",
       [](const std::string& img) { Patch(img, kRoot + 26, Le16Bytes(4000)); },
       dos::kSectorNotFound, Kind::kStray},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.damage(image);
    EXPECT_EQ(ReadBig(), c.code);
    ExpectDeleteRefused(c.kind);
    // The rest of the diskette reads as before, on the same volume after the
    // failed walk, and the damaged file fails again the same way: no walk
    // leaves a mark that the next one trips on.
    auto volume = Open(image);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(ReadFile(*volume, {"BIG.DAT"}), c.code);
    std::vector<DirEntry> entries;
    EXPECT_EQ(volume->List({"SUB"}, entries), 0);
    std::string content;
    EXPECT_EQ(ReadFile(*volume, {"SUB", "C.TXT"}, &content), 0);
    EXPECT_EQ(content, "cee");
    EXPECT_EQ(ReadFile(*volume, {"BIG.DAT"}), c.code);
  }
}

TEST_F(FatDamageTest, SizesPastTheEnd) {
  // A size the chain cannot hold: the part the chain has reads, the rest fails.
  Patch(image, kRoot + 28, std::string("\x50\xC3\x00\x00", 4));  // 50000 bytes
  EXPECT_EQ(ReadBig(), dos::kDataError);
  auto volume = Open(image);
  std::unique_ptr<FileReader> reader;
  ASSERT_EQ(volume->OpenFile({"BIG.DAT"}, reader), 0);
  std::string buffer(5000, '\0');
  std::size_t count = 0;
  EXPECT_EQ(reader->ReadAt(0, buffer.data(), buffer.size(), count), 0);
  EXPECT_EQ(buffer, std::string(5000, 'b'));
  // An absurd size, more than the volume holds.
  Patch(image, kRoot + 28, std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(ReadBig(), dos::kDataError);

  // An image cut short in the middle of the file.
  SetUp();
  ASSERT_EQ(::truncate(image.c_str(), Cluster(4)), 0);
  EXPECT_EQ(ReadBig(), dos::kSectorNotFound);
  volume = Open(image);
  ASSERT_NE(volume, nullptr);
  std::uint64_t freeBytes = 0;
  EXPECT_EQ(volume->FreeSpace(freeBytes), 0);  // the FAT itself is whole
  std::vector<DirEntry> entries;
  EXPECT_EQ(volume->List({"SUB"}, entries), dos::kSectorNotFound);
  EXPECT_EQ(volume->List({}, entries), 0);

  // Cut inside the root directory.
  ASSERT_EQ(::truncate(image.c_str(), kRoot + 100), 0);
  volume = Open(image);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->List({}, entries), dos::kSectorNotFound);
  std::string label;
  EXPECT_EQ(volume->ReadLabel(label), dos::kSectorNotFound);
}

TEST_F(FatDamageTest, DirectoriesThatLoopOrContainThemselves) {
  std::vector<DirEntry> entries;
  // SUB's chain comes back to itself.
  SetFat12(image, 7, 7);
  auto volume = Open(image);
  EXPECT_EQ(volume->List({"SUB"}, entries), dos::kDataError);

  // SUB holds an entry X that is SUB itself. X shows as an entry of SUB, but
  // a path through it comes back to SUB: damaged, so that no tree walk goes
  // round for ever.
  SetUp();
  std::string x = "X          ";
  x += '\x10';
  x += std::string(14, '\0');
  x += Le16Bytes(7) + std::string(4, '\0');
  Patch(image, Cluster(7) + 96, x);
  volume = Open(image);
  ASSERT_EQ(volume->List({"SUB"}, entries), 0);
  EXPECT_EQ(entries.size(), 4u);
  DirEntry entry;
  EXPECT_EQ(volume->Stat({"SUB", "X"}, entry), 0);
  DosPath deep = {"SUB"};
  for (int i = 0; i < 40; ++i) deep.push_back("X");
  EXPECT_EQ(volume->List({"SUB", "X"}, entries), dos::kDataError);
  EXPECT_EQ(volume->List(deep, entries), dos::kDataError);
  EXPECT_EQ(volume->Stat({"SUB", "X", "C.TXT"}, entry), dos::kDataError);

  // A subdirectory entry with no cluster, and one far out of range.
  Patch(image, kRoot + 32 + 26, Le16Bytes(0));
  EXPECT_EQ(Open(image)->List({"SUB"}, entries), dos::kDataError);
  Patch(image, kRoot + 32 + 26, Le16Bytes(0xFFFF));
  EXPECT_EQ(Open(image)->List({"SUB"}, entries), dos::kSectorNotFound);
}

TEST_F(FatDamageTest, BootSectorsWithAbsurdValues) {
  struct Case {
    const char* what;
    long offset;
    std::string bytes;
    int code;
  };
  const Case cases[] = {
      {"zero bytes per sector", 11, Le16Bytes(0), dos::kGeneralFailure},
      {"bytes per sector not a power of two", 11, Le16Bytes(700), dos::kGeneralFailure},
      {"zero sectors per cluster", 13, std::string(1, '\0'), dos::kGeneralFailure},
      {"three sectors per cluster", 13, std::string(1, '\3'), dos::kGeneralFailure},
      {"no reserved sector", 14, Le16Bytes(0), dos::kGeneralFailure},
      {"no FAT", 16, std::string(1, '\0'), dos::kGeneralFailure},
      {"no root entries", 17, Le16Bytes(0), dos::kGeneralFailure},
      {"no sectors", 19, Le16Bytes(0), dos::kGeneralFailure},
      {"FAT too small for the clusters", 22, Le16Bytes(1), dos::kGeneralFailure},
      {"FATs bigger than the disk", 22, Le16Bytes(0x8000), dos::kGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Patch(image, c.offset, c.bytes);
    int code = -1;
    auto volume = Open(image, &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(volume, nullptr);
  }

  // More sectors than the image has: what lies inside reads, the rest is
  // missing sectors.
  SetUp();
  Patch(image, 19, Le16Bytes(2880));
  Patch(image, 22, Le16Bytes(9));  // enough FAT for the claimed clusters
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  std::vector<DirEntry> entries;
  EXPECT_EQ(volume->List({}, entries), 0);  // the root now lies in old data: junk, but bounded
  std::uint64_t freeBytes = 0;
  EXPECT_EQ(volume->FreeSpace(freeBytes), 0);
  EXPECT_EQ(volume->DeleteLabel(), 0);
}

}  // namespace
}  // namespace qb
