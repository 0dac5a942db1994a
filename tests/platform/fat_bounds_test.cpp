// Writes to a FAT image stay inside the part of the volume they mean to
// change, a volume larger than its image is never written, and volumes
// tell one diskette from another.
#include <gtest/gtest.h>

#include <filesystem>

#include "fat_test_support.h"
#include "platform/fat_device.h"
#include "platform/fat_volume.h"

namespace qb {
namespace {

using namespace fattest;

class FatBoundsTest : public ::testing::Test {
 protected:
  // A labelled 720K diskette: A.TXT in the root, B.TXT in SUB (cluster 2).
  void SetUp() override {
    image = dir / "d.img";
    WriteAll(dir / "a", "alpha");
    const std::string i = " -i " + Quote(image) + " ";
    ASSERT_EQ(
        Sh("set -e; mformat -C -f 720 -v BOUNDS -N 12345678" + i + "::; mmd" + i + "::SUB; mcopy" +
           i + Quote(dir / "a") + " ::SUB/B.TXT; mcopy" + i + Quote(dir / "a") + " ::A.TXT"),
        0);
  }

  TempFolder dir;
  std::string image;
};

TEST_F(FatBoundsTest, WritesReachingOutsideTheirPartAreRefused) {
  FatDevice device;
  ASSERT_EQ(device.Open(image, true), 0);
  FatGeometry g;
  ASSERT_EQ(LocateFatVolume(device, g), 0);
  ASSERT_EQ(g.reservedSectors, 1u);
  struct Case {
    const char* what;
    FatExtent into;
    std::uint64_t offset;
    std::size_t size;
  };
  const Case cases[] = {
      {"a FAT entry across the end of its copy", g.FatCopyExtent(0), g.FatOffset(1) - 1, 2},
      {"a FAT copy the volume lacks", g.FatCopyExtent(2), g.FatOffset(2), 2},
      {"a slot before the root", g.DirectoryExtent(0), g.RootOffset() - 32, 32},
      {"a slot past the root", g.DirectoryExtent(0), g.DataOffset(), 32},
      {"a slot across the end of its cluster", g.DirectoryExtent(2), g.ClusterOffset(3) - 16, 32},
      {"a slot of a cluster the volume lacks", g.DirectoryExtent(g.clusterCount + 2),
       g.ClusterOffset(g.clusterCount + 1), 32},
      {"a sector past the reserved one", g.ReservedSectorExtent(1), 512, 1},
  };
  const std::string before = Checksum(image);
  const std::string junk(32, '\x5A');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(device.Write(c.into, c.offset, junk.data(), c.size), dos::kSectorNotFound);
  }
  EXPECT_EQ(Checksum(image), before);
  // Inside its part, the same write goes through.
  EXPECT_EQ(device.Write(g.DirectoryExtent(2), g.ClusterOffset(3) - 32, junk.data(), 32), 0);
  EXPECT_NE(Checksum(image), before);
}

TEST_F(FatBoundsTest, VolumeLargerThanItsImageIsReadButNeverWritten) {
  // Cut inside the data area: the root and A.TXT's entry are there, SUB is not.
  std::filesystem::resize_file(image, 7168 + 512);
  const std::string before = Checksum(image);
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->List({}, entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(volume->List({"SUB"}, entries), dos::kSectorNotFound);
  std::string label;
  EXPECT_EQ(volume->ReadLabel(label), 0);
  EXPECT_EQ(label, "BOUNDS");
  EXPECT_EQ(volume->WriteLabel("OTHER      "), dos::kWriteProtected);
  EXPECT_EQ(volume->DeleteLabel(), dos::kWriteProtected);
  EXPECT_EQ(volume->DeleteFile({"A.TXT"}), dos::kWriteProtected);
  EXPECT_EQ(volume->CreateEmptyFile({"NEW.TXT"}), dos::kWriteProtected);
  std::unique_ptr<FileWriter> writer;
  EXPECT_EQ(volume->CreateFile({"NEW.TXT"}, writer), dos::kWriteProtected);
  EXPECT_EQ(writer, nullptr);
  EXPECT_EQ(Checksum(image), before);
}

TEST_F(FatBoundsTest, IdentityTellsDiskettesApart) {
  VolumeIdentity first;
  ASSERT_EQ(Open(image)->Identity(first), 0);
  EXPECT_EQ(first.serial, 0x12345678u);
  VolumeIdentity again;
  ASSERT_EQ(Open(image)->Identity(again), 0);
  EXPECT_EQ(again, first);
  // A copy: another file, the same serial number.
  const std::string copy = dir / "copy.img";
  std::filesystem::copy_file(image, copy);
  VolumeIdentity copied;
  ASSERT_EQ(Open(copy)->Identity(copied), 0);
  EXPECT_EQ(copied.serial, first.serial);
  EXPECT_NE(copied, first);
  // The same file, formatted again with another serial number.
  ASSERT_EQ(Sh("mformat -C -f 720 -v BOUNDS -N 87654321 -i " + Quote(image) + " ::"), 0);
  VolumeIdentity formatted;
  ASSERT_EQ(Open(image)->Identity(formatted), 0);
  EXPECT_EQ(formatted.inode, first.inode);
  EXPECT_NE(formatted, first);
}

}  // namespace
}  // namespace qb
