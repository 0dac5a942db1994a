#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_loop.h"
#include "app/status_window.h"
#include "catalog/catalog_files.h"
#include "command/settings.h"
#include "support/catalog_reads.h"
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
  // The lines of the main screen's message box, however many, each without
  // its trailing blanks.
  std::vector<std::string> BoxLines() {
    std::vector<std::string> lines;
    for (int row = 14; row <= 18; ++row) {
      if (Text(row, 37, 37) != "│" && Text(row, 37, 37) != "║") continue;
      std::string line = Text(row, 39, 76);
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }
  // The box's words with one blank between them.
  std::string BoxText() {
    std::string text;
    for (const std::string& line : BoxLines()) text += (text.empty() ? "" : " ") + line;
    for (std::size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
    return text;
  }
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
    std::optional<std::int32_t> slot;
    std::int32_t list = 0;
    ASSERT_TRUE(test::ReadInto(c.FindFreeSlot(), slot));
    ASSERT_TRUE(test::ReadInto(c.EndPosition(), list));
    ASSERT_TRUE(c.AppendFileEntry("A.TXT").ok());
    ASSERT_TRUE(c.WriteDiskSlot(slot.value_or(0), "KEEPME", list, 1, 100).ok());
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

// A catalog name from the settings file that is no plain 8.3 name of the
// home is refused like a missing catalog, and the user learns why; the file
// it names is never opened.
TEST_F(StartUpTest, CatalogNameThatLeadsOutsideTheHomeIsRefused) {
  const std::string victim = temp.MakeFolder("outside") + "/VICTIM.QX7";
  ASSERT_TRUE(CreateCatalog(temp / "outside", "VICTIM.QX7", 4).ok());
  temp.Write("home/TOOLONGNAME.QX7", ReadAll(victim));
  temp.Write("home/VIC", ReadAll(victim));
  temp.Write("home/&&TEMP.QX7", ReadAll(victim));
  const std::string victimBytes = ReadAll(victim);
  const std::string cases[] = {
      "../outside/VICTIM.QX7",
      "..\\outside\\VICTIM.QX7",
      victim,
      "C:VICTIM.QX7",
      "TOOLONGNAME.QX7",
      std::string("VIC\0.QX7", 8),  // a NUL would cut the host path to "VIC"
      "&&TEMP.QX7",                 // the scratch file of a rebuild
  };
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(home + "/EMPTY.QX7");
    session.catalog.Close();
    session.messageLine.clear();
    WriteSettingsNaming(name);
    StartAndOpenMenu();
    EXPECT_EQ(session.settings.catalogName, "EMPTY.QX7");
    EXPECT_EQ(session.catalog.name(), "EMPTY.QX7");
    EXPECT_EQ(session.catalog.capacity(), 10);
    const std::string said = BoxText();
    EXPECT_EQ(said.rfind("Cannot use the name ", 0), 0u) << said;
    EXPECT_TRUE(said.find("for a database: not a plain 8.3 file name.") != std::string::npos ||
                said.find("for a database: it is the scratch file of a rebuild.") !=
                    std::string::npos)
        << said;
    const std::string created = "Database EMPTY.QX7 created O.K.";
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), created.size())), created) << said;
    EXPECT_EQ(Text(4, 51, 70), " Database: EMPTY.QX7");
    // Writing the catalog now writes EMPTY.QX7, nothing else.
    ASSERT_TRUE(session.catalog.AddDeadEntries(1).ok());
    EXPECT_EQ(ReadAll(victim), victimBytes);
    EXPECT_EQ(ReadAll(home + "/TOOLONGNAME.QX7"), victimBytes);
    EXPECT_EQ(ReadAll(home + "/VIC"), victimBytes);
    EXPECT_EQ(ReadAll(home + "/&&TEMP.QX7"), victimBytes);
  }
}

// Settings that name another file the program keeps, as a catalog made by an
// older version could be named: that file is neither opened nor written as a
// catalog, and the program says why and goes on with EMPTY.QX7.
TEST_F(StartUpTest, CatalogNamedLikeAnotherOwnFileIsRefused) {
  const std::string report = temp.Write("home/QUILLBOX.RPT", "a report\r\n");
  const std::string kept = temp.Write("home/OLD.D07", "a damaged catalog kept aside");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QUILLBOX.RPT", "it is QuillBox's report file."},
      {"QUILLBOX.CFG", "it is QuillBox's settings file."},
      {"OLD.D07", "it is the name of a damaged database kept aside."},
      {"OLD.QXI", "it is the name of a database's index."},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(home + "/EMPTY.QX7");
    session.catalog.Close();
    session.messageLine.clear();
    WriteSettingsNaming(name);
    const std::string settings = ReadAll(home + "/quillbox.cfg");
    StartAndOpenMenu();
    EXPECT_EQ(session.catalog.name(), "EMPTY.QX7");
    const std::string said = BoxText();
    const std::string refused = "Cannot use the name " + name + " for a database: " + why;
    EXPECT_EQ(said.substr(0, refused.size()), refused) << said;
    ASSERT_TRUE(session.catalog.AddDeadEntries(1).ok());
    EXPECT_EQ(ReadAll(report), "a report\r\n");
    EXPECT_EQ(ReadAll(kept), "a damaged catalog kept aside");
    EXPECT_EQ(ReadAll(home + "/quillbox.cfg"), settings);
  }
}

// However long a name or a number, the status window's texts stay in their
// cells: nothing is drawn over the frame, and the report type never runs
// into the archive option.
TEST_F(StartUpTest, StatusWindowCutsEveryTextToItsCell) {
  StartAndOpenMenu();
  session.settings.catalogName = std::string(40, 'N');
  session.settings.reportType = 32767;
  session.settings.printLinesPerPage = -32761;
  DrawStatusWindow(session);
  EXPECT_EQ(Text(4, 51, 77), " Database: " + std::string(15, 'N') + "│");
  EXPECT_EQ(Text(10, 51, 77), " # Printlines/Page:-32761 │");
  EXPECT_EQ(Text(11, 51, 77), " Report Type: 32 ZIP: Off │");
}

// EMPTY.QX7 is the catalog of everyone who never made another: a damaged
// one is kept under a free name that no list shows, and the program goes on
// with a fresh one instead of ending.
TEST_F(StartUpTest, DamagedEmptyCatalogIsKeptAndMadeAfresh) {
  ASSERT_TRUE(CreateCatalog(temp.MakeFolder("outside"), "GOOD.QX7", 10).ok());
  const std::string good = ReadAll(temp / "outside/GOOD.QX7");
  std::string negative = good;
  negative[1] = '\x80';  // the slot count as an int16 is negative
  struct Case {
    std::string bytes;
    std::string reason;
    std::vector<std::string> taken;  // files of the user's that must stay as they are
    std::string kept;
  };
  const Case cases[] = {
      {"garbage", "it is shorter than its header", {}, "EMPTY.D01"},
      {good.substr(0, 50), "it is shorter than its slot table", {"EMPTY.D01"}, "EMPTY.D02"},
      {negative, "its slot count is negative", {"EMPTY.D01", "empty.d02"}, "EMPTY.D03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    session.catalog.Close();
    for (const auto& entry : std::filesystem::directory_iterator(home))
      std::filesystem::remove(entry.path());
    temp.Write("home/EMPTY.QX7", c.bytes);
    for (const std::string& name : c.taken) temp.Write("home/" + name, "mine: " + name);
    StartAndOpenMenu();
    EXPECT_EQ(ReadAll(home + "/" + c.kept), c.bytes);
    for (const std::string& name : c.taken) EXPECT_EQ(ReadAll(home + "/" + name), "mine: " + name);
    EXPECT_EQ(ReadAll(home + "/EMPTY.QX7"), good);
    EXPECT_EQ(session.catalog.name(), "EMPTY.QX7");
    EXPECT_EQ(session.catalog.capacity(), 10);
    EXPECT_EQ(BoxText(), "Database EMPTY.QX7 is damaged: " + c.reason + "; kept as " + c.kept +
                             ". Database EMPTY.QX7 created O.K.");
    EXPECT_LE(BoxLines().size(), 4u);
    EXPECT_EQ(ListCatalogFiles(home, kCatalogExtension), std::vector<std::string>{"EMPTY.QX7"});
  }
  // The first case's box, line by line: the fourth line has a row of its own.
  EXPECT_EQ(Text(14, 37, 37), "╒");
}

// The fatal end remains for a catalog that can neither be opened nor made,
// and its notice says why when the disk is not full.
TEST_F(StartUpTest, FatalEndSaysWhyWhenTheDiskIsNotFull) {
  struct Case {
    const char* what;
    std::function<void()> lay;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder holds the name", [&] { std::filesystem::create_directory(home + "/EMPTY.QX7"); },
       "File exists"},
      {"no free name to keep a damaged one",
       [&] {
         temp.Write("home/EMPTY.QX7", "garbage");
         for (int n = 1; n <= 99; ++n)
           temp.Write("home/EMPTY.D" + std::string(n < 10 ? "0" : "") + std::to_string(n), "x");
       },
       "EMPTY.QX7 is damaged and cannot be kept (File exists)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    c.lay();
    term.Type("\r");  // acknowledges a creation failure, if there is one
    const int status = RunApplication(console, dos);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(console.clockRunning());
    // The box shows the text word by word: compare with one blank between words.
    EXPECT_EQ(BoxText(), "Unable to open existing database or create new one -- " + c.reason +
                             ". QUILLBOX must terminate.");
    EXPECT_GT(term.bells(), 0);
    while (term.pendingKeys() > 0) term.ReadKey(0);
  }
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
  EXPECT_FALSE(console.clockRunning());
  EXPECT_EQ(Text(16, 39, 74), "Unable to open existing database or ");
  EXPECT_GE(term.bells(), 2);
}

TEST_F(StartUpTest, ExitLeavesThankYouScreen) {
  term.Type("\re");
  EXPECT_EQ(RunApplication(console, dos), 0);
  EXPECT_FALSE(console.clockRunning());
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

}  // namespace
}  // namespace qb
