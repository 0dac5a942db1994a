// A settings file whose data-drive field is no drive (hand-edited, or
// written by something else): after the real start-up, Add/Update, Restore
// and Delete File(s) act on drive A:, never on the host's current folder or
// a folder near it, which look like the diskette and hold files of the same
// names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "command/settings.h"
#include "platform/fat_test_support.h"
#include "query/restore_files.h"
#include "scan/add_update_disks.h"
#include "scan/delete_files.h"
#include "support/catalog_fixture.h"
#include "support/catalog_reads.h"
#include "support/session_fixture.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using fattest::Quote;
using fattest::Sh;

// Runs the test from another folder and goes back afterwards.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~CurrentFolder() { fs::current_path(saved_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  fs::path saved_;
};

class BadDriveFieldTest : public test::SessionTest,
                          public ::testing::WithParamInterface<const char*> {
 protected:
  BadDriveFieldTest() {
    // The current folder and its parent hold what the diskette holds, under
    // the same label and names, with other contents.
    for (const std::string folder : {"here/inner", "here"}) {
      temp.Write(folder + "/.volume-label", "WORK1\n");
      temp.Write(folder + "/A.TXT", "from " + folder);
      temp.Write(folder + "/HOST.TXT", "host");
    }
    image = temp / "work1.img";
    EXPECT_EQ(Sh("mkfs.fat -C -n WORK1 " + Quote(image) + " 720 >/dev/null"), 0);
    const std::string a = temp.Write("src/A.TXT", "from the diskette");
    const std::string b = temp.Write("src/B.TXT", "b");
    EXPECT_EQ(Sh("mcopy -i " + Quote(image) + " " + Quote(a) + " " + Quote(b) + " ::"), 0);
    dos.MapDrive('A', image);
    dos.MapDrive('T', temp.MakeFolder("target"));
    Settings s;
    s.catalogName = "TEST.QX7";
    s.dataDrivePath = GetParam();
    // The settings file as a hand edit leaves it: the field as it stands.
    temp.Write("home/quillbox.cfg", FormatSettings(s));
  }

  // The real start-up from the current folder "here/inner".
  void Start() {
    here.emplace(temp / "here/inner");
    ASSERT_TRUE(StartUp(session));
    session.messageLine.clear();
  }

  bool OnDiskette(const std::string& name) {
    std::string out;
    return Sh("mdir -b -i " + Quote(image) + " ::" + name + " 2>/dev/null", &out) == 0 &&
           !out.empty();
  }
  void CurrentFoldersUntouched() {
    for (const std::string folder : {"here/inner", "here"}) {
      EXPECT_EQ(ReadAll(temp / (folder + "/A.TXT")), "from " + folder);
      EXPECT_TRUE(fs::exists(temp / (folder + "/HOST.TXT")));
    }
  }

  std::string image;
  std::optional<CurrentFolder> here;
};

TEST_P(BadDriveFieldTest, AddUpdateCataloguesDriveA) {
  ASSERT_TRUE(CreateCatalog(home, "TEST.QX7", 10).ok());
  Start();
  EXPECT_EQ(session.settings.dataDrivePath, "A:\\");
  term.Type("\r\x1b");
  AddUpdateDisks(session);
  std::optional<std::int32_t> slotPos;
  ASSERT_TRUE(test::ReadInto(session.catalog.FindDiskSlot("WORK1"), slotPos));
  ASSERT_NE(slotPos, std::nullopt) << session.messageLine;
  DiskSlot slot;
  ASSERT_TRUE(test::ReadInto(session.catalog.ReadDiskSlot(*slotPos), slot));
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(session.catalog.ReadFileList(slot.listPos, slot.fileCount), entries));
  std::vector<std::string> names;
  for (const FileEntry& e : entries) names.push_back(e.fileName);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT       ", "B.TXT       "}));
}

TEST_P(BadDriveFieldTest, DeleteFilesDeletesFromDriveA) {
  ASSERT_TRUE(test::WriteCatalogFixture(session.catalog, home, "TEST.QX7",
                                        {{"WORK1", 700, {{"A.TXT", ""}, {"B.TXT", ""}}}}, 10)
                  .ok());
  Start();
  term.Press(kKeySpace);  // A.TXT
  term.Press(kKeyEnter);
  term.Type("y\r");
  term.Type("\r");  // the diskette is in the drive
  DeleteFiles(session);
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted.");
  EXPECT_FALSE(OnDiskette("A.TXT"));
  EXPECT_TRUE(OnDiskette("B.TXT"));
  CurrentFoldersUntouched();
}

TEST_P(BadDriveFieldTest, RestoreCopiesFromDriveA) {
  ASSERT_TRUE(test::WriteCatalogFixture(session.catalog, home, "TEST.QX7",
                                        {{"WORK1", 700, {{"A.TXT", ""}, {"B.TXT", ""}}}}, 10)
                  .ok());
  Start();
  term.Type("T:\\\r");
  term.Press(kKeySpace);  // A.TXT
  term.Press(kKeyEnter);
  term.Type("y\r");
  term.Type("\r");  // the diskette is in the drive
  RestoreFiles(session);
  EXPECT_EQ(ReadAll(temp / "target/A.TXT"), "from the diskette");
  EXPECT_TRUE(OnDiskette("A.TXT"));
  CurrentFoldersUntouched();
}

// The field empty, a bare letter, a relative folder, a drive beyond P:, a
// drive without its backslash and a host path.
INSTANTIATE_TEST_SUITE_P(Fields, BadDriveFieldTest,
                         ::testing::Values("", "A", "..\\", "Q:\\", "A:", "/tmp/"),
                         [](const ::testing::TestParamInfo<const char*>& testInfo) {
                           return "Field" + std::to_string(testInfo.index);
                         });

}  // namespace
}  // namespace qb
