#include <sys/resource.h>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/command_loop.h"
#include "app/startup.h"
#include "catalog/settings.h"
#include "support/session_fixture.h"

namespace qb {
namespace {

using test::SessionTest;

class StartUpTest : public SessionTest {
 protected:
  // Starts the program and opens the Action pull-down, where the script ends.
  void StartAndOpenMenu() {
    term.Type("\r");
    EXPECT_TRUE(RunUntilKeysRunOut([&] {
      ASSERT_TRUE(StartUp(session));
      CommandLoop(session);
    }));
  }
  void WriteSettingsNaming(const std::string& name) {
    Settings s;
    s.catalogName = name;
    ASSERT_EQ(WriteSettings(home, s), 0);
  }
  std::string MessageText() { return Text(16, 39, 74) + Text(17, 39, 74) + Text(18, 39, 74); }
  bool MessageBoxShown() { return Text(15, 37, 37) == "╒"; }
};

TEST_F(StartUpTest, FirstRunCreatesEmptyCatalogAndSaysSo) {
  StartAndOpenMenu();
  EXPECT_EQ(ReadAll(home + "/EMPTY.QX7").size(), 10u + 19u * 10u);
  EXPECT_EQ(Text(4, 51, 70), " Database: EMPTY.QX7");
  EXPECT_EQ(Text(5, 51, 68), " Max. # Disks: 10 ");
  EXPECT_EQ(Text(6, 51, 67), " Used # Disks: 0 ");
  EXPECT_EQ(Text(7, 51, 67), " % Free Space: 0 ");
  EXPECT_EQ(Text(8, 51, 69), " Database size: 2 K");
  EXPECT_EQ(Text(9, 51, 69), " Read from disk: A:");
  EXPECT_EQ(Text(10, 51, 73), " # Printlines/Page: 60 ");
  EXPECT_EQ(Text(11, 51, 66), " Report Type: 1 ");
  EXPECT_EQ(Text(11, 68, 75), "ZIP: Off");
  EXPECT_EQ(Text(3, 50, 50), "╒");
  EXPECT_NE(Text(3, 50, 77).find("Configuration Data"), std::string::npos);
  EXPECT_TRUE(MessageBoxShown());
  EXPECT_EQ(Text(16, 39, 74), "Database EMPTY.QX7 created O.K.     ");
  EXPECT_EQ(session.catalog.capacity(), 10);
}

TEST_F(StartUpTest, ConfiguredCatalogIsLoadedWithoutMessage) {
  ASSERT_TRUE(CreateCatalog(home, "MY.QX7", 5).ok());
  WriteSettingsNaming("MY.QX7   ");  // trailing blanks are dropped
  StartAndOpenMenu();
  EXPECT_EQ(session.settings.catalogName, "MY.QX7");
  EXPECT_EQ(Text(5, 51, 67), " Max. # Disks: 5 ");
  EXPECT_FALSE(MessageBoxShown());
  EXPECT_FALSE(std::filesystem::exists(home + "/EMPTY.QX7"));
}

TEST_F(StartUpTest, OldFormatNameGetsEmptyCatalogAndConvertHint) {
  temp.Write("home/OLD.QXK", std::string(400, 'x'));
  WriteSettingsNaming("OLD.QXK");
  StartAndOpenMenu();
  EXPECT_EQ(session.settings.catalogName, "EMPTY.QX7");
  EXPECT_EQ(MessageText(),
            "Database EMPTY.QX7 created O.K.  Use"
            "the Convert to V7 format function to"
            "convert your old database(s).       ");
}

TEST_F(StartUpTest, ExistingEmptyCatalogIsKeptWhenConfiguredOneIsMissing) {
  ASSERT_TRUE(CreateCatalog(home, "EMPTY.QX7", 3).ok());
  {
    Catalog c;
    ASSERT_TRUE(c.Load(home, "EMPTY.QX7").ok());
    std::int32_t slot = 0, list = 0;
    ASSERT_TRUE(c.FindFreeSlot(slot).ok());
    ASSERT_TRUE(c.EndPosition(list).ok());
    ASSERT_TRUE(c.AppendFileEntry("A.TXT").ok());
    ASSERT_TRUE(c.WriteDiskSlot(slot, "KEEPME", list, 1, 100).ok());
  }
  const std::string before = ReadAll(home + "/EMPTY.QX7");
  StartAndOpenMenu();  // settings name SAMPLE.QX7, which is not there
  EXPECT_EQ(ReadAll(home + "/EMPTY.QX7"), before);
  EXPECT_EQ(session.catalog.usedCount(), 1);
  EXPECT_EQ(Text(6, 51, 67), " Used # Disks: 1 ");
}

TEST_F(StartUpTest, DamagedCatalogIsLeftAloneAndSaidSo) {
  ASSERT_TRUE(CreateCatalog(home, "MY.QX7", 5).ok());
  std::string bytes = ReadAll(home + "/MY.QX7");
  bytes.resize(50);  // shorter than its slot table
  temp.Write("home/MY.QX7", bytes);
  WriteSettingsNaming("MY.QX7");
  StartAndOpenMenu();
  EXPECT_EQ(ReadAll(home + "/MY.QX7"), bytes);
  EXPECT_EQ(session.settings.catalogName, "EMPTY.QX7");
  EXPECT_NE(MessageText().find("MY.QX7"), std::string::npos);
  EXPECT_NE(MessageText().find("damaged"), std::string::npos);
}

TEST_F(StartUpTest, MessageIsShownOnceThenErased) {
  term.Press(kKeyEsc);  // leave the bar: the next turn starts
  StartAndOpenMenu();
  EXPECT_FALSE(MessageBoxShown());
  for (int r = 15; r <= 20; ++r) EXPECT_EQ(console.screen().At(r, 40).ch, 178) << r;
}

TEST_F(StartUpTest, FatalEndWhenNoCatalogCanBeMade) {
  // A file size limit of 0 makes every write fail, as on a full disk.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit none = saved;
  none.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &none);
  term.Type("\r");  // acknowledges the creation failure
  const int status = RunApplication(console, dos);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(console.clock_running());
  EXPECT_EQ(Text(16, 39, 74), "Unable to open existing database or ");
  EXPECT_GE(term.bells(), 2);
}

TEST_F(StartUpTest, ExitLeavesThankYouScreen) {
  term.Type("\re");
  EXPECT_EQ(RunApplication(console, dos), 0);
  EXPECT_FALSE(console.clock_running());
  EXPECT_NE(Row(4).find("[ QuillBox Ver. 7.00 ]"), std::string::npos);
  EXPECT_EQ(Text(5, 14, 42), "Thank you for using QuillBox.");
  EXPECT_EQ(console.screen().At(1, 1).ch, 178);
  EXPECT_EQ(AttrAt(1, 1), MakeAttribute(15, 1));
  EXPECT_EQ(console.screen().cursor().row, 22);
  EXPECT_EQ(console.screen().cursor().column, 1);
}

TEST_F(StartUpTest, DosShellRunsTheUsersShellAndComesBack) {
  const std::string marker = temp / "ran";
  const std::string shell = temp.Write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
  ::chmod(shell.c_str(), 0755);
  ::setenv("SHELL", shell.c_str(), 1);
  term.Type("\rd");  // Action, DOS Shell; then the loop waits again
  StartAndOpenMenu();
  ::unsetenv("SHELL");
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(term.suspends(), 1);
  EXPECT_EQ(Text(4, 51, 70), " Database: EMPTY.QX7");  // the main screen again
}

TEST(RinstrTest, LastOccurrence) {
  struct Case { const char* text; const char* pattern; int position; };
  for (const Case& c : {Case{"/home/u/quillbox", "/", 8}, Case{"abcabc", "bc", 5},
                        Case{"abc", "x", 0}, Case{"", "/", 0}, Case{"/", "/", 1},
                        Case{"ab", "abc", 0}}) {
    EXPECT_EQ(RINSTR(c.text, c.pattern), c.position) << c.text;
  }
}

}  // namespace
}  // namespace qb
