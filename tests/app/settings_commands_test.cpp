/*
 * These tests cover the Configuration menu commands, driving each one with typed keys through
 * ConfigTest's Run. They check the stored settings, session.messageLine, the bell count and the
 * screen. term persists across the cases of one test, so bell counts add up from case to case and
 * some tests track a running total.
 */
#include "app/settings_commands.h"

#include <filesystem>
#include <vector>

#include "catalog/catalog_test_support.h"
#include "command/settings.h"
#include "config_test_support.h"

namespace qb {
namespace {

using test::ConfigTest;

// Esc is kept as a string so it can sit in the same lists as other typed answers.
constexpr char kEsc[] = "\x1b";

// --- Data Disk Drive -------------------------------------------------------

TEST_F(ConfigTest, DriveLetterIsTakenUpperCased) {
  struct Case {
    std::string keys;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"b\r", "B:\\", "QUILLBOX will now use diskette drive B:"},
      {"A\r", "A:\\", "QUILLBOX will now use diskette drive A:"},
      {"p\r", "P:\\", "QUILLBOX will now use diskette drive P:"},
      // Refused answers first: the command asks until it has a letter.
      {"Q\r1\r\x1b\r@\r[\rc\r", "C:\\", "QUILLBOX will now use diskette drive C:"},
  };
  for (const Case& c : cases) {
    session.settings.dataDrivePath = "A:\\";
    session.messageLine.clear();
    term.Type(c.keys);
    EXPECT_FALSE(Run(DataDiskDrive)) << c.keys;
    EXPECT_EQ(session.settings.dataDrivePath, c.path) << c.keys;
    EXPECT_EQ(session.messageLine, c.message) << c.keys;
    // No keys are left over. This shows that every refused answer used up its keys before the
    // accepted letter ended the command.
    EXPECT_EQ(term.pendingKeys(), 0u) << c.keys;
  }
}

// Esc and an empty answer are refused like an out-of-range letter rather than cancelling. The
// command shows its two-line message and waits again, so Run returns true and nothing is stored.
TEST_F(ConfigTest, DriveLetterOutsideAToPIsRefusedAndAskedAgain) {
  for (const std::string keys : {"Q\r", "1\r", kEsc, "\r", "z\r"}) {
    session.settings.dataDrivePath = "A:\\";
    PaintMainScreen(session);
    term.Type(keys);
    EXPECT_TRUE(Run(DataDiskDrive)) << "the command ended after " << keys;
    EXPECT_EQ(Text(16, 39, 74), "Diskette drive letter must be       ") << keys;
    EXPECT_EQ(Text(17, 39, 74), "between A and P inclusive.          ") << keys;
    EXPECT_NE(PromptLine().find(" Enter letter of disk drive to use for input ══► "),
              std::string::npos)
        << keys;
    EXPECT_EQ(session.settings.dataDrivePath, "A:\\") << keys;
    EXPECT_TRUE(session.messageLine.empty()) << keys;
  }
}

// --- ZIP Filenames ---------------------------------------------------------

TEST_F(ConfigTest, ZipQuestionShowsTheCurrentStateOverThreeLines) {
  // A value of 0 counts as disabled. With no keys queued, the command stops at its Y/N prompt,
  // which offers the opposite state.
  session.settings.zipFilenames = 0;
  EXPECT_TRUE(Run(ZipFilenames));
  EXPECT_EQ(Text(16, 39, 74), "The option of adding ZIP filenames  ");
  EXPECT_EQ(Text(17, 39, 74), "to the QUILLBOX database is         ");
  EXPECT_EQ(Text(18, 39, 74), "currently DISABLED.                 ");
  EXPECT_EQ(PromptLine().find(
                " Do you want to change the ZIP option from DISABLED to ENABLED (Y/N)? ══► ░"),
            0u);
}

TEST_F(ConfigTest, ZipAnswerYesSwitchesTheOption) {
  struct Case {
    int before;
    std::string keys;
    int after;
    const char* state;
  };
  // Only y or Y switches the option. On stores −1 and off stores 0. Any other answer, Esc or Enter
  // keeps the old value, and the message names the resulting state in every case.
  const Case cases[] = {
      {0, "y\r", -1, " ENABLED."},
      {0, "Y\r", -1, " ENABLED."},
      {-1, "y\r", 0, " DISABLED."},
      {0, "n\r", 0, " DISABLED."},
      {-1, "x\r", -1, " ENABLED."},
      {0, kEsc, 0, " DISABLED."},
      {-1, "\r", -1, " ENABLED."},
      // A hand-edited file's other non-zero values count as on, and "Y"
      // turns them off.
      {5, "y\r", 0, " DISABLED."},
      {1, "Y\r", 0, " DISABLED."},
  };
  for (const Case& c : cases) {
    session.settings.zipFilenames = c.before;
    term.Type(c.keys);
    EXPECT_FALSE(Run(ZipFilenames)) << c.before << " " << c.keys;
    EXPECT_EQ(session.settings.zipFilenames, c.after) << c.before << " " << c.keys;
    EXPECT_EQ(session.messageLine,
              std::string("The option of adding ZIP filenames to the QUILLBOX database is now") +
                  c.state);
  }
}

// --- Print Lines/Page ------------------------------------------------------

TEST_F(ConfigTest, PageLengthOfEightOrMoreIsStored) {
  struct Case {
    std::string answer;
    int lines;
    int body;
  };
  // The body length is always the page length minus 7, so 60 gives 53. Answers are rounded half to
  // even: 8.5 becomes 8, 7.5 becomes 8 and is accepted, and 9.5 becomes 10. Trailing text is
  // ignored, so "12x" gives 12.
  const Case cases[] = {
      {"8", 8, 1},
      {"999", 999, 992},
      {"60", 60, 53},
      {"66", 66, 59},
      // Rounded to the nearest line, halves to even.
      {"8.5", 8, 1},
      {"7.5", 8, 1},
      {"9.5", 10, 3},
      {"12x", 12, 5},
  };
  for (const Case& c : cases) {
    session.settings.printLinesPerPage = 70;
    session.settings.bodyLinesPerPage = 63;
    term.Type(c.answer + "\r");
    EXPECT_FALSE(Run(PrintLinesPerPage)) << c.answer;
    EXPECT_EQ(session.settings.printLinesPerPage, c.lines) << c.answer;
    EXPECT_EQ(session.settings.bodyLinesPerPage, c.body) << c.answer;
    EXPECT_TRUE(session.messageLine.empty()) << c.answer;
    EXPECT_EQ(term.bells(), 0) << c.answer;
  }
}

// Every answer here comes out below 8: "7.4" rounds to 7 and ".5" rounds to 0. Each one rings one
// more bell and asks again, leaving the fixture's 60 and 53 unchanged.
TEST_F(ConfigTest, PageLengthBelowEightSoundsTheWarningAndAsksAgain) {
  int bells = 0;
  for (const std::string answer : {"7", "0", "abc", "-9", "7.4", ".5"}) {
    PaintMainScreen(session);
    term.Type(answer + "\r");
    EXPECT_TRUE(Run(PrintLinesPerPage)) << answer;
    EXPECT_EQ(term.bells(), ++bells) << answer;
    EXPECT_EQ(session.settings.printLinesPerPage, 60) << answer;
    EXPECT_EQ(session.settings.bodyLinesPerPage, 53) << answer;
    EXPECT_EQ(Text(16, 39, 74), "The number you enter below will be  ") << answer;
    EXPECT_NE(PromptLine().find(" Specify the number of lines per page you want to print ══► ░░░"),
              std::string::npos)
        << answer;
  }
}

// Esc or an empty answer leaves the settings as they were, even straight after a refused answer.
// Only the refused "7" rings.
TEST_F(ConfigTest, PageLengthEscOrEmptyAnswerChangesNothing) {
  for (const std::string keys : {kEsc, "\r", "7\r\x1b"}) {
    term.Type(keys);
    EXPECT_FALSE(Run(PrintLinesPerPage)) << keys;
    EXPECT_EQ(session.settings.printLinesPerPage, 60) << keys;
    EXPECT_EQ(session.settings.bodyLinesPerPage, 53) << keys;
  }
  EXPECT_EQ(term.bells(), 1);  // the "7" only
}

// --- Report Type -----------------------------------------------------------

TEST_F(ConfigTest, ReportTypeOneToFiveIsStored) {
  // Before each case the type is set to a different value, so storing the typed one can be seen.
  for (int type = 1; type <= 5; ++type) {
    session.settings.reportType = type == 1 ? 2 : 1;
    term.Type(std::to_string(type) + "\r");
    EXPECT_FALSE(Run(ReportTypeCommand)) << type;
    EXPECT_EQ(session.settings.reportType, type);
  }
  EXPECT_EQ(term.bells(), 0);
  EXPECT_TRUE(session.messageLine.empty());
}

TEST_F(ConfigTest, ReportTypeOutsideOneToFiveIsRefusedAndEscKeepsTheOldOne) {
  struct Case {
    std::string keys;
    int bells;
  };
  // In "x\r9\r\r" two answers are refused, giving two bells, and the final empty answer leaves.
  // The old type 4 survives every case.
  const Case cases[] = {{"6\r\x1b", 1}, {"0\r\x1b", 1}, {"x\r9\r\r", 2}, {"-\r\x1b", 1}};
  int bells = 0;
  for (const Case& c : cases) {
    session.settings.reportType = 4;
    term.Type(c.keys);
    EXPECT_FALSE(Run(ReportTypeCommand)) << c.keys;
    EXPECT_EQ(session.settings.reportType, 4) << c.keys;
    EXPECT_EQ(term.bells(), bells += c.bells) << c.keys;
  }
}

// The frame follows the changed dialog pair of 14 on 1, and its title is black on the frame's
// background. The table rows keep attribute (0, 5).
TEST_F(ConfigTest, ReportTypesWindowUsesTheStartUpDialogAttribute) {
  // Colours changed after the start: the frame follows them, the table does not.
  session.settings.colors.dialogPair = ColorPair{14, 1};
  EXPECT_TRUE(Run(ReportTypeCommand));
  EXPECT_EQ(Text(3, 2, 46), "╒[ Report Types ]═══════════════════════════╕");
  EXPECT_EQ(AttrAt(3, 2), MakeAttribute(14, 1));
  EXPECT_EQ(AttrAt(3, 17), MakeAttribute(0, 1));  // the title in black
  const std::vector<std::pair<int, std::string>> rows = {
      {5, "Type       Data Items            Sort By"},
      {7, "  1   File Names & Disk Names   File Name"},
      {8, "  2   File Names & Disk Names   Disk Name"},
      {9, "  3   File Names & Comments     File Name"},
      {10, "  4   Disk Names & Free Space   Disk Name"},
      {11, "  5   Disk Names & Free Space   Free Space"},
  };
  for (const auto& [row, text] : rows) {
    EXPECT_EQ(Text(row, 3, 2 + static_cast<int>(text.size())), text) << row;
    EXPECT_TRUE(AttrsAre(row, 3, 2 + static_cast<int>(text.size()), MakeAttribute(0, 5)));
  }
  EXPECT_NE(PromptLine().find(" Specify the type of report you want (1 -- 5) ══► ░"),
            std::string::npos);
}

// --- Background Char. ------------------------------------------------------

TEST_F(ConfigTest, BackgroundChoiceIsPaintedAtOnceAndOfferedAgain) {
  struct Case {
    std::string keys;
    int code;
    int row;
  };
  // Each key maps to a pattern code and to the window row of its entry. In "25" the later choice,
  // 5, is the one that stays. Every choice repaints rows 2 to 25 in the dialog highlight pair at
  // once and stays on the list, so Run returns true.
  const Case cases[] = {{"2", 176, 8}, {"d", 215, 19}, {"1", 32, 7}, {"25", 219, 11}};
  const std::uint8_t pattern = session.settings.colors.dialogHighlightPair.attribute();
  const std::uint8_t highlight = session.settings.colors.dataHighlightPair.attribute();
  for (const Case& c : cases) {
    session.settings.backgroundChar = 178;
    PaintMainScreen(session);
    term.Type(c.keys);
    EXPECT_TRUE(Run(BackgroundChar)) << c.keys;
    EXPECT_EQ(session.settings.backgroundChar, c.code) << c.keys;
    // Rows 2 to 25 in the new pattern, the status window drawn again on it.
    for (const auto& [row, column] : {std::pair{2, 1}, {25, 80}, {21, 30}, {13, 50}}) {
      EXPECT_EQ(console.screen().At(row, column).ch, c.code) << c.keys << " " << row;
      EXPECT_EQ(AttrAt(row, column), pattern);
    }
    EXPECT_EQ(Text(4, 51, 69), " Database: TEST.QX7");
    // The window again, the chosen entry highlighted across the bar.
    EXPECT_NE(Text(6, 3, 24).find("[Backgrounds]"), std::string::npos) << c.keys;
    // The highlight bar spans columns 4 to 23 of the chosen entry's row. Column 9 of that row
    // shows the entry's own pattern code.
    EXPECT_TRUE(AttrsAre(c.row, 4, 23, highlight)) << c.keys;
    EXPECT_EQ(console.screen().At(c.row, 9).ch, c.code) << c.keys;
  }
}

TEST_F(ConfigTest, BackgroundsWindowListsTheThirteenPatterns) {
  EXPECT_TRUE(Run(BackgroundChar));
  const char* rows[] = {"1 ║               ", "2 ║ ░░░░░░░░░░░░░░", "3 ║ ▒▒▒▒▒▒▒▒▒▒▒▒▒▒",
                        "4 ║ ▓▓▓▓▓▓▓▓▓▓▓▓▓▓", "5 ║ ██████████████", "6 ║ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄",
                        "7 ║ ▌▌▌▌▌▌▌▌▌▌▌▌▌▌", "8 ║ ║║║║║║║║║║║║║║", "9 ║ ══════════════",
                        "A ║ ┼┼┼┼┼┼┼┼┼┼┼┼┼┼", "B ║ ╬╬╬╬╬╬╬╬╬╬╬╬╬╬", "C ║ ╪╪╪╪╪╪╪╪╪╪╪╪╪╪",
                        "D ║ ╫╫╫╫╫╫╫╫╫╫╫╫╫╫"};
  // The 13 entries fill rows 7 to 19, with keys 1 to 9 and then A to D.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Text(7 + i, 5, 22), rows[i]) << i;
  EXPECT_EQ(Text(20, 3, 24), "╘════════════════════╛");
}

// "3" stores 177 immediately. Esc then ends the command without undoing that choice, and the
// repainted main screen uses 177 from row 1 through row 25.
TEST_F(ConfigTest, EscLeavesBackgroundCharWithTheLastChoice) {
  term.Type("3");
  term.Type(kEsc);
  EXPECT_FALSE(Run(BackgroundChar));
  EXPECT_EQ(session.settings.backgroundChar, 177);
  PaintMainScreen(session);
  EXPECT_EQ(console.screen().At(1, 1).ch, 177);
  EXPECT_EQ(console.screen().At(25, 1).ch, 177);
}

// --- Config. Save ----------------------------------------------------------

TEST_F(ConfigTest, ConfigSaveWritesTheSettingsLine) {
  // The file is one comma-separated line ending in CR LF, with the two text fields in quotes.
  // Reading it back with ReadSettings must give settings equal to the session's.
  session.settings.dataDrivePath = "B:\\";
  session.settings.reportType = 3;
  session.settings.colors.dataPair = ColorPair{14, 1};
  ConfigSave(session);
  EXPECT_EQ(ReadAll(home + "/quillbox.cfg"),
            "\"TEST.QX7\",15,1,14,1,14,2,0,5,15,3,12,1,\"B:\\\",178,53,3,0\r\n");
  EXPECT_EQ(session.messageLine, "QUILLBOX configuration data saved O.K.");
  EXPECT_EQ(term.bells(), 0);
  EXPECT_EQ(ReadSettings(home), session.settings);
}

// The save is made to fail in two ways: a folder sits where the file should go, or a file-size
// limit of 0 is in force. Both give the same message and one bell. The session's settings stay as
// they were, and no quillbox.cfg.new file is left behind.
TEST_F(ConfigTest, ConfigSaveThatCannotWriteSaysSoAndKeepsTheSettings) {
  enum class Failure { kPathIsAFolder, kDiskFull };
  for (Failure failure : {Failure::kPathIsAFolder, Failure::kDiskFull}) {
    const std::string name = failure == Failure::kPathIsAFolder ? "folder" : "full";
    session.messageLine.clear();
    session.settings.zipFilenames = -1;
    session.settings.backgroundChar = 197;
    const Settings before = session.settings;
    const int bells = term.bells();
    std::filesystem::remove_all(home + "/quillbox.cfg");
    if (failure == Failure::kPathIsAFolder) {
      std::filesystem::create_directory(home + "/quillbox.cfg");
      ConfigSave(session);
      EXPECT_TRUE(std::filesystem::is_directory(home + "/quillbox.cfg"));
    } else {
      // active() confirms that the limit actually took effect, so the disk-full case really fails
      // instead of writing the file.
      test::FileSizeLimit limit(0);
      ASSERT_TRUE(limit.active());
      ConfigSave(session);
      EXPECT_FALSE(std::filesystem::exists(home + "/quillbox.cfg"));
    }
    EXPECT_EQ(session.messageLine, "Unable to access or create `QUILLBOX.CFG'; probable disk full.")
        << name;
    EXPECT_EQ(term.bells(), bells + 1) << name;
    EXPECT_EQ(session.settings, before) << name;
    EXPECT_FALSE(std::filesystem::exists(home + "/quillbox.cfg.new")) << name;
  }
}

}  // namespace
}  // namespace qb
