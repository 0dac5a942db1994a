// Add/Update takes the digests of a diskette that is an image file, and
// tells the files that lie on bad sectors in its closing message, with the
// warning sound, as it tells places it could not read; a folder is read
// without digests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/bad_sectors.h"
#include "scan/disk_session.h"
#include "support/image_tools.h"

namespace qb::test {
namespace {

class AddUpdateBadSectorsTest : public DiskSessionTest {
 protected:
  // The filler over the sector at offset of image.
  static void Fill(const std::string& image, std::uint64_t offset) {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    for (int i = 0; i < 512 / 16; ++i) file.write(kBadSectorFiller, kBadSectorFillerBytes);
  }
  // The image offset where the file at path (as fiwalk names it) begins.
  static std::uint64_t StartOf(const std::string& image, const std::string& path) {
    std::istringstream run(ToolFiles(image).at(path).runs.at(0));
    std::uint64_t fileOffset = 0, imageOffset = 0;
    run >> fileOffset >> imageOffset;
    return imageOffset;
  }
  // name, hashed, image_sha1 of each indexed disk; path, bad, sha1 of each entry.
  std::string Indexed(const std::string& query) const {
    std::string index = CatalogPath();
    index.back() = 'I';  // NAME.QXI beside NAME.QX7
    return ToolOutput("sqlite3 -readonly -separator ' ' " + fattest::Quote(index) + " " +
                      fattest::Quote(query));
  }
};

TEST_F(AddUpdateBadSectorsTest, TheClosingMessageCountsTheFilesOnBadSectorsAndSounds) {
  struct Case {
    std::vector<std::string> hit;  // files whose first sector holds the filler
    std::string message;
    int bells;
  };
  const std::vector<Case> cases = {
      {{}, "Disk WORK added to database O.K.", 0},
      {{"\\B.TXT"}, "Disk WORK added to database O.K.; 1 file on bad sectors.", 1},
      {{"\\A.TXT", "\\B.TXT"}, "Disk WORK added to database O.K.; 2 files on bad sectors.", 1},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.message);
    UseNewCatalog("CASE" + std::to_string(n) + ".QX7", 10);
    const std::string image =
        MakeDisk(DriveKind::kFat, "work.img",
                 {"WORK", {{"A.TXT", std::string(600, 'a')}, {"B.TXT", "b"}, {"SUB/C.TXT", "c"}}});
    for (const std::string& path : c.hit) Fill(image, StartOf(image, path));
    const int bellsBefore = term.bells();
    Command("\r\x1b");
    EXPECT_EQ(MessageBoxText(), c.message);
    EXPECT_EQ(term.bells() - bellsBefore, c.bells);
    EXPECT_EQ(ListOf("WORK"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    std::string flagged;
    for (const std::string& path : c.hit) flagged += path + " 1\n";
    EXPECT_EQ(Indexed("SELECT path, bad FROM entries WHERE bad != 0 ORDER BY path"), flagged);
    EXPECT_EQ(Indexed("SELECT hashed, image_sha1 IS NOT NULL FROM disks"), "1 1\n");
  }
}

TEST_F(AddUpdateBadSectorsTest, AFolderIsReadWithoutDigests) {
  MakeDisk(DriveKind::kFolder, "work", {"WORK", {{"A.TXT", "a"}}});
  Command("\r\x1b");
  EXPECT_EQ(MessageBoxText(), "Disk WORK added to database O.K.");
  EXPECT_EQ(Indexed("SELECT name, hashed, image_sha1 IS NULL FROM disks"), "WORK 0 1\n");
  EXPECT_EQ(Indexed("SELECT path, sha1 IS NULL FROM entries"), "\\A.TXT 1\n");
}

}  // namespace
}  // namespace qb::test
