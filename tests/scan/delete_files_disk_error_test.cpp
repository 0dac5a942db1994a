// Delete File(s) on a diskette that refuses the deletion (write-protected,
// an archival or compressed image, a damaged diskette): the files are
// counted as not deleted because of the diskette, with why and the warning
// sound, not as files that are not there; the diskette stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/keys.h"
#include "scan/delete_files.h"
#include "scan/disk_session.h"

namespace qb::test {
namespace {

using DeleteFilesDiskErrorTest = DiskSessionTest;

TEST_F(DeleteFilesDiskErrorTest, RefusedDeletionsSayWhyAndChangeNothing) {
  struct Case {
    const char* what;
    // Turns the image made by the FAT tools into the diskette tried; its path.
    std::function<std::string(const std::string& image)> make;
    std::string why;
  };
  const std::string writeProtected = ": disk is write protected.";
  const Case cases[] = {
      {"the write-protect tab",
       [](const std::string& image) {
         EXPECT_EQ(::chmod(image.c_str(), 0444), 0);
         return image;
       },
       writeProtected},
      {"an ImageDisk image",
       [](const std::string& image) {
         EXPECT_EQ(fattest::Sh("dsktrans -itype raw -otype imd " + fattest::Quote(image) + " " +
                               fattest::Quote(image + ".imd") + " >/dev/null 2>&1"),
                   0);
         return image + ".imd";
       },
       writeProtected},
      {"a gzip image",
       [](const std::string& image) {
         EXPECT_EQ(fattest::Sh("gzip -k " + fattest::Quote(image)), 0);
         return image + ".gz";
       },
       writeProtected},
      // B.TXT's chain runs on into A.TXT's cluster: deleting A.TXT would
      // free what B.TXT reaches.
      {"a cross-linked diskette",
       [](const std::string& image) {
         const std::vector<unsigned> a = fattest::MtoolsClusters(image, "A.TXT");
         const std::vector<unsigned> b = fattest::MtoolsClusters(image, "B.TXT");
         EXPECT_EQ(a.size(), 1u);
         EXPECT_EQ(b.size(), 1u);
         // mformat's 720K layout: the two FATs at sectors 1 and 4.
         fattest::SetFat12Entry(image, {512, 2048}, b.at(0), a.at(0));
         EXPECT_EQ(fattest::MtoolsClusters(image, "B.TXT"), (std::vector<unsigned>{b[0], a[0]}));
         EXPECT_FALSE(fattest::FsckClean(image));
         return image;
       },
       ". This disk is damaged (A:\\A.TXT shares clusters with another file); nothing was "
       "written."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "WP" + std::to_string(n++);
    UseNewCatalog(name + ".QX7", 10);
    const std::string made =
        MakeDisk(DriveKind::kFat, name + ".img", {name, {{"A.TXT", "a"}, {"B.TXT", "b"}}});
    const std::string disk = c.make(made);
    dos.MapDrive('A', disk);
    const std::string before = fattest::Checksum(disk);
    Command("\r\x1b");
    ASSERT_EQ(ListOf(name), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    const int bells = term.bells();
    term.Press(kKeySpace);  // A.TXT
    term.Press(kKeyEnter);
    term.Type("y\r\r");
    DeleteFiles(session);
    EXPECT_EQ(session.messageLine, " 0 file(s) deleted. 1 file(s) not deleted" + c.why);
    EXPECT_EQ(term.bells() - bells, 1);
    EXPECT_EQ(ListOf(name), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(fattest::Checksum(disk), before);
    if (disk == made) {
      EXPECT_EQ(fattest::MtoolsRead(made, "B.TXT", temp / "out").bytes.substr(0, 1), "b");
    }
    EXPECT_EQ(term.pendingKeys(), 0u);
  }
}

}  // namespace
}  // namespace qb::test
