// A diskette that cannot be read whole (the image ends before the clusters
// of its folders) is catalogued from what could be read, and the user is
// told which places could not be; one whose root cannot be read is not
// catalogued at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/disk_session.h"

namespace qb::test {
namespace {

using Names = std::vector<std::string>;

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

TEST_F(AddUpdateReadErrorTest, NewDisketteIsAddedFromWhatCouldBeRead) {
  const std::string image = MakeWork1();
  CutBeforeTheData(image);
  Command("\r\x1b");
  EXPECT_EQ(ListOf("WORK1"), Names{"A.TXT"});
  EXPECT_EQ(MessageBoxText(), "Disk WORK1 added to database; could not read A:\\SUB\\.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(std::filesystem::file_size(image), 7168u);  // and nothing was written to it
}

TEST_F(AddUpdateReadErrorTest, UpdateWritesWhatCouldBeReadAndKeepsItsComments) {
  const std::string image = MakeWork1();
  Command("\r\x1b");
  ASSERT_EQ(ListOf("WORK1"), (Names{"A.TXT", "B.TXT"}));
  std::int32_t at = 0;
  ASSERT_TRUE(session.catalog.WriteComment(EntriesOf("WORK1")[0].position, 0, 0, "alpha", at).ok());
  CutBeforeTheData(image);
  Command("\ry\r\x1b");
  EXPECT_EQ(ListOf("WORK1"), Names{"A.TXT"});
  EXPECT_EQ(CommentOf(EntriesOf("WORK1")[0]), "alpha");
  EXPECT_EQ(MessageBoxText(), "Disk WORK1 updated in database; could not read A:\\SUB\\.");
  EXPECT_EQ(term.bells(), 1);
}

TEST_F(AddUpdateReadErrorTest, SeveralPlacesNameTheFirstAndCountTheRest) {
  const std::string image =
      MakeDisk(DriveKind::kFat, "many.img",
               {"MANY", {{"S1/A.TXT", "a"}, {"S2/B.TXT", "b"}, {"S3/C.TXT", "c"}, {"R.TXT", "r"}}});
  CutBeforeTheData(image);
  Command("\r\x1b");
  EXPECT_EQ(ListOf("MANY"), Names{"R.TXT"});
  EXPECT_EQ(MessageBoxText(), "Disk MANY added to database; could not read A:\\S1\\ and 2 more.");
}

TEST_F(AddUpdateReadErrorTest, DisketteWhoseRootCannotBeReadIsNotCatalogued) {
  const std::string image = MakeWork1();
  Command("\r\x1b");
  const std::string before = CatalogBytes();
  std::filesystem::resize_file(image, 3584 + 100);  // inside the root
  Command("\r\r");
  EXPECT_EQ(session.messageLine,
            " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), before);
}

}  // namespace
}  // namespace qb::test
