// The full-screen commands keep the collection index as they change the
// catalog: each change is followed by the shell's export --full on the same
// home, which must show rows exactly where the index holds the catalog's
// present lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "disk_session.h"
#include "scan/delete_disks.h"
#include "scan/delete_files.h"
#include "support/image_tools.h"
#include "support/test_keys.h"
#include "support/tmux_session.h"
#include "utilities/utility_commands.h"

namespace qb::test {
namespace {

using Rows = std::vector<std::string>;

class IndexFacesTest : public DiskSessionTest {
 protected:
  void Catalogue(const std::string& path) {
    dos.MapDrive('A', path);
    term.Type("\r\x1b");
    AddUpdateDisks(session);
    ASSERT_EQ(term.pendingKeys(), 0u);
    session.messageLine.clear();
  }
  // export --full of the session's catalog: "DISK FILE=PATH,SIZE" per file;
  // standard error says how many disks have no current rows.
  Rows Exported(int stale = 0) const {
    const testing::RunResult run =
        testing::RunProgram({QB_BINARY, "--home", home, "export", "--catalog",
                             session.settings.catalogName, "--format", "csv", "--full"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, stale == 0 ? std::string()
                                     : "quillbox export: " + std::to_string(stale) +
                                           " disk(s) without current rows in the index (" +
                                           std::to_string(stale) +
                                           " out of date, 0 not indexed): their files' --full "
                                           "fields are empty; quillbox index fills them\n");
    Rows rows;
    bool header = true;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) {
      if (header) {
        header = false;
        continue;
      }
      std::vector<std::string> f;
      std::istringstream cells(line.substr(0, line.size() - 1));
      for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
      f.resize(10);
      rows.push_back(f[0] + " " + f[2] + "=" + f[4] + "," + f[6]);
    }
    return rows;
  }
  // The disks the index holds rows of, by name.
  Rows IndexedDisks() const {
    return Lines(ToolOutput("sqlite3 -readonly " + fattest::Quote(home + "/TEST.QXI") +
                            " 'SELECT name FROM disks ORDER BY name'"));
  }
  static Rows Lines(const std::string& text) {
    Rows lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(IndexFacesTest, EveryCommandThatChangesAListKeepsTheIndex) {
  const std::string zed =
      MakeDisk(DriveKind::kFat, "zed.img", {"ZED", {{"Z1.TXT", "z"}, {"SUB/Z2.TXT", "zz"}}});
  const std::string alpha = MakeDisk(DriveKind::kFolder, "alpha", {"ALPHA", {{"A1.TXT", "aaa"}}});
  Catalogue(zed);
  Catalogue(alpha);
  const Rows both{"ZED Z1.TXT=\\Z1.TXT,1", "ZED Z2.TXT=\\SUB\\Z2.TXT,2", "ALPHA A1.TXT=\\A1.TXT,3"};
  EXPECT_EQ(Exported(), both);

  // Sorted and compressed: the lists move in the file, the rows stay current.
  SortByDisknames(session);
  const Rows sorted{"ALPHA A1.TXT=\\A1.TXT,3", "ZED Z1.TXT=\\Z1.TXT,1",
                    "ZED Z2.TXT=\\SUB\\Z2.TXT,2"};
  EXPECT_EQ(Exported(), sorted);
  SortByFreeSpace(session);
  CompressData(session);
  term.Type("20\r");
  ExpandData(session);
  Rows now = Exported();
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, sorted);

  // Delete File(s) re-reads the diskette: the rows follow the new list.
  // The files by name: A1.TXT (ALPHA), Z1.TXT and Z2.TXT (ZED); Z1 is marked.
  term.Press(Extended(scan::kDown));
  term.Press(kKeySpace);
  term.Press(kKeyEnter);
  term.Type("y\r");
  term.Then([&] { dos.MapDrive('A', zed); });
  term.Type("\r");
  DeleteFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted.");
  now = Exported();
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, (Rows{"ALPHA A1.TXT=\\A1.TXT,3", "ZED Z2.TXT=\\SUB\\Z2.TXT,2"}));

  // Delete Disk(s): the disk's rows go with it. The disks by name: ALPHA, ZED.
  SortByDisknames(session);
  term.Press(kKeySpace);
  term.Press(kKeyEnter);
  term.Type("y\r");
  DeleteDisks(session);
  EXPECT_EQ(session.messageLine, " 1 disk(s) deleted O.K.");
  EXPECT_EQ(Exported(), (Rows{"ZED Z2.TXT=\\SUB\\Z2.TXT,2"}));
  EXPECT_EQ(IndexedDisks(), (Rows{"ZED"}));

  // Added again after another program rewrote ZED's list by hand: the
  // rewritten list shows no row as current.
  Catalogue(alpha);
  session.catalog.Close();
  const std::string catalog = CatalogPath();
  std::string bytes = ReadAll(catalog);
  const std::size_t at = bytes.rfind("Z2.TXT");  // the live list, after the dead ones
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = '9';
  temp.Write("home/TEST.QX7", bytes);
  now = Exported(1);
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, (Rows{"ALPHA A1.TXT=\\A1.TXT,3", "ZED Z9.TXT=,"}));
}
}  // namespace
}  // namespace qb::test
