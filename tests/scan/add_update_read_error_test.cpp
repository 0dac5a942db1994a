// A diskette whose subdirectory cannot be read (the image ends before its
// cluster) is not catalogued from what could be read: the user is told, and
// a catalogued list stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/disk_session.h"

namespace qb::test {
namespace {

class AddUpdateReadErrorTest : public DiskSessionTest {
 protected:
  // WORK1 with A.TXT in the root and B.TXT in SUB, the first data cluster.
  std::string MakeWork1() {
    return MakeDisk(DriveKind::kFat, "work1.img", {"WORK1", {{"SUB/B.TXT", "b"}, {"A.TXT", "a"}}});
  }
  // 720K: boot sector, two FATs of 3 sectors, a root of 7: data from 7168.
  static void CutBeforeTheData(const std::string& image) {
    std::filesystem::resize_file(image, 7168);
  }
};

TEST_F(AddUpdateReadErrorTest, NewDisketteIsNotAddedFromAPartialList) {
  const std::string image = MakeWork1();
  CutBeforeTheData(image);
  const std::string before = CatalogBytes();
  Command("\r\r\x1b");
  EXPECT_EQ(session.messageLine, " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), before);
}

TEST_F(AddUpdateReadErrorTest, CataloguedListStaysWhenTheUpdateCannotReadEverything) {
  const std::string image = MakeWork1();
  Command("\r\x1b");
  ASSERT_EQ(ListOf("WORK1"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  const std::string before = CatalogBytes();
  CutBeforeTheData(image);
  Command("\ry\r\r\x1b");
  EXPECT_EQ(session.messageLine, " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), before);
  EXPECT_EQ(ListOf("WORK1"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

}  // namespace
}  // namespace qb::test
