// Fifos where the program expects a plain file: the settings file, a
// catalog, the report file, the label file of a folder diskette. None of
// them may make the program wait for a writer that never comes; each is
// refused the way its place demands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "catalog/catalog.h"
#include "query/report_commands.h"
#include "query/report_test_support.h"
#include "scan/disk_session.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"
#include "support/watchdog.h"

namespace qb {
namespace {

bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A settings file that is a fifo nobody writes: the program starts on the
// defaults, in a real terminal.
TEST(SpecialFilesTest, SettingsFifoStillGivesTheMainScreen) {
  if (!testing::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testing::TmuxSession tmux(80, 25,
                            {"sh", "-c",
                             "mkdir -p \"$1\" && mkfifo \"$1/quillbox.cfg\" && export LANG=C.UTF-8 "
                             "TERM=xterm-256color && exec \"$0\" --home \"$1\"",
                             QB_BINARY, "{folder}/home"});
  ASSERT_TRUE(tmux.started());
  EXPECT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
  EXPECT_TRUE(IsFifo(tmux.folder() + "/home/quillbox.cfg"));
}

TEST(SpecialFilesTest, CatalogThatIsAFifoIsRefused) {
  TempFolder home;
  const struct {
    std::string name;
    bool readFreeField;  // false: a version-6 catalog opened for conversion
  } cases[] = {{"FIFO.QX7", true}, {"OLD.QXK", false}};
  test::Watchdog watchdog(20);
  for (const auto& c : cases) {
    ASSERT_EQ(::mkfifo((home / c.name).c_str(), 0644), 0);
    Catalog catalog;
    const CatalogResult r = catalog.Load(home.path(), c.name, c.readFreeField);
    EXPECT_EQ(r.status, CatalogStatus::kOpenFailed) << c.name;
    EXPECT_EQ(r.message, "Unable to open database " + c.name + " (not a plain file).");
    EXPECT_FALSE(catalog.isOpen());
  }
}

class ReportFileFifoTest : public test::ReportSessionTest {};

// The fifo is not the program's to write into, nor to remove.
TEST_F(ReportFileFifoTest, IsRefusedAndLeftAlone) {
  UseCatalog({{"WORK", 100, test::NumberedFiles("F", 30)}});
  ASSERT_EQ(::mkfifo(ReportPath().c_str(), 0644), 0);
  {
    test::Watchdog watchdog(20);
    ReportToFile(session);
  }
  EXPECT_EQ(session.messageLine, "Unable to create report file -- disk full?");
  EXPECT_TRUE(IsFifo(ReportPath()));
}

class LabelFileFifoTest : public test::DiskSessionTest {};

// A label file that is a fifo is no label: Add/Update asks for one and
// puts it in the fifo's place.
TEST_F(LabelFileFifoTest, AddUpdateAsksForALabel) {
  const std::string disk = MakeDisk(test::DriveKind::kFolder, "d", {"", {{"A.TXT", "a"}}});
  ASSERT_EQ(::mkfifo((disk + "/.volume-label").c_str(), 0644), 0);
  term.Type("\r");
  term.Then([&] { EXPECT_EQ(DialogLine().substr(0, 33), " This disk has no internal label."); });
  term.Type("WORK\r\x1b");
  {
    test::Watchdog watchdog(20);
    Command("");
  }
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(ListOf("WORK"), (std::vector<std::string>{"A.TXT"}));
  EXPECT_EQ(ReadAll(disk + "/.volume-label"), "WORK\n");
}

}  // namespace
}  // namespace qb
