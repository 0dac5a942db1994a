// Delete File(s) on a diskette that refuses the deletion (write-protected):
// the files are counted as not deleted because of the diskette, with the
// warning sound, not as files that are not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/keys.h"
#include "scan/delete_files.h"
#include "scan/disk_session.h"

namespace qb::test {
namespace {

using DeleteFilesDiskErrorTest = DiskSessionTest;

TEST_F(DeleteFilesDiskErrorTest, WriteProtectedDisketteIsADiskErrorNotAMissingFile) {
  const std::string disk =
      MakeDisk(DriveKind::kFat, "wp.img", {"WP", {{"A.TXT", "a"}, {"B.TXT", "b"}}});
  Command("\r\x1b");
  ASSERT_EQ(ListOf("WP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  ASSERT_EQ(::chmod(disk.c_str(), 0444), 0);  // the write-protect tab
  const int bells = term.bells();
  term.Press(kKeySpace);  // A.TXT
  term.Press(kKeyEnter);
  term.Type("y\r\r");
  DeleteFiles(session);
  EXPECT_EQ(session.messageLine, " 0 file(s) deleted. 1 file(s) not deleted: disk error.");
  EXPECT_EQ(term.bells() - bells, 1);
  EXPECT_EQ(ListOf("WP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

}  // namespace
}  // namespace qb::test
