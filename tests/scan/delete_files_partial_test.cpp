// Delete File(s) on a diskette one of whose folders cannot be read: the
// re-read after the deletion writes what it read, so the deleted file
// leaves the catalog, and the message names the folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "scan/delete_files.h"
#include "scan/disk_session.h"

namespace qb::test {
namespace {

using Names = std::vector<std::string>;

// Marks a cluster bad in both FATs of a 720K image made by the FAT tools
// (FATs of 3 sectors from byte 512).
void MarkBad(const std::string& image, unsigned cluster) {
  fattest::SetFat12Entry(image, {512L, 2048L}, cluster, 0xFF7);
}

using DeleteFilesPartialTest = DiskSessionTest;

TEST_F(DeleteFilesPartialTest, RereadWritesWhatItReadAndNamesTheFolder) {
  const std::string disk =
      MakeDisk(DriveKind::kFat, "work1.img",
               {"WORK1", {{"SUB/C.TXT", "c"}, {"A.TXT", "a"}, {"B.TXT", "b"}}});
  ASSERT_EQ(ReadAll(disk).substr(7168, 11), ".          ");  // SUB is cluster 2
  Command("\r\x1b");
  ASSERT_EQ(ListOf("WORK1"), (Names{"A.TXT", "B.TXT", "C.TXT"}));
  MarkBad(disk, 2);
  const int bells = term.bells();
  term.Press(kKeySpace);  // A.TXT
  term.Press(kKeyEnter);
  term.Type("y\r\r");
  DeleteFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted. Disk WORK1: could not read A:\\SUB\\.");
  EXPECT_EQ(term.bells() - bells, 1);
  EXPECT_EQ(ListOf("WORK1"), Names{"B.TXT"});
  std::string listing;
  fattest::Sh("mdir -b -i " + fattest::Quote(disk) + " ::", &listing);
  EXPECT_EQ(listing.find("A.TXT"), std::string::npos) << listing;
}

}  // namespace
}  // namespace qb::test
