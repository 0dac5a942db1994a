/*
 * These tests check the ScreenColors command. Each one types scripted keys into a ConfigTest
 * session, runs the command, and reads the console back cell by cell. A digit picks a Selections
 * entry. A digit from 1 to 8 then picks a background (colour 0 to 7), and a character from 1 to 9
 * or A to G picks a foreground (colour 0 to 15). The command writes into session.settings.colors
 * as soon as a choice is made. Any test that loops therefore resets the colours to defaults and
 * repaints the main screen before its next case.
 */
#include "app/color_commands.h"

#include <string>

#include "app/command_loop.h"
#include "app/settings_commands.h"
#include "command/settings.h"
#include "config_test_support.h"
#include "platform/keys.h"
#include "support/test_keys.h"
#include "ui/window.h"

namespace qb {
namespace {

using test::ConfigTest;

using namespace test::keys;

// defaults is a default-built ColorScheme. The tests compare against it, which relies on the
// fixture's settings starting from those same colours. Attr turns a pair into its attribute byte,
// and Char reads the raw character code stored in a cell.
class ScreenColorsTest : public ConfigTest {
 protected:
  const ColorScheme defaults{};
  std::uint8_t Attr(ColorPair pair) { return pair.attribute(); }
  int Char(int row, int column) { return console.screen().At(row, column).ch; }
};

// With no keys at all, Run returns true because the command is waiting on its first prompt. The
// screen then shows the sample on the right and the Selections list on the left.
TEST_F(ScreenColorsTest, SampleScreenShowsEveryPairInItsColours) {
  EXPECT_TRUE(Run(ScreenColors));
  EXPECT_NE(Text(3, 45, 77).find("[Main Screen]"), std::string::npos);
  EXPECT_EQ(Text(4, 46, 76), "Command1  Command2  Command3   ");
  // The labels start at columns 46, 56 and 66, so the first letter of each CommandN is its hot key
  // in the hot-key pair. The rest of each label is in the menu pair.
  for (int column : {46, 56, 66}) EXPECT_EQ(AttrAt(4, column), Attr(defaults.menuHotKeyPair));
  EXPECT_TRUE(AttrsAre(4, 47, 55, Attr(defaults.menuPair)));
  EXPECT_TRUE(AttrsAre(4, 67, 76, Attr(defaults.menuPair)));
  EXPECT_EQ(Text(6, 47, 75), "Dialog Window Highlight Color");
  EXPECT_TRUE(AttrsAre(6, 46, 76, Attr(defaults.dialogHighlightPair)));
  EXPECT_EQ(Char(19, 46), 178);  // the pattern inside
  EXPECT_EQ(Text(9, 51, 68), " Data Normal text ");
  EXPECT_TRUE(AttrsAre(9, 51, 68, Attr(defaults.dataPair)));
  EXPECT_EQ(Text(10, 51, 68), "Data Hilight text ");
  EXPECT_TRUE(AttrsAre(10, 51, 68, Attr(defaults.dataHighlightPair)));
  EXPECT_NE(Text(8, 48, 71).find("[Data Window]"), std::string::npos);
  EXPECT_EQ(Text(15, 51, 68), "Dialog Normal text");
  EXPECT_TRUE(AttrsAre(15, 51, 68, Attr(defaults.dialogPair)));
  EXPECT_EQ(Text(16, 51, 69), "Dialog Hilight text");
  EXPECT_TRUE(AttrsAre(16, 51, 69, Attr(defaults.dialogHighlightPair)));
  EXPECT_NE(Text(14, 48, 71).find("[Dialog Window]"), std::string::npos);
  // The Selections list beside it, entry 1 highlighted.
  EXPECT_NE(Text(3, 2, 31).find("[Selections]"), std::string::npos);
  // The rows run from 4 to 11, and the separator is at index 6, which is row 10. Each "║" is
  // several bytes in the text returned, so the rows are matched by prefix and not by fixed width.
  const char* items[] = {"1 ║ Menu Command Text",      "2 ║ Menu Command Character",
                         "3 ║ Data Normal text",       "4 ║ Data Highlight text",
                         "5 ║ Dialog Normal text",     "6 ║ Dialog Highlight text",
                         "─ ║ ───────────────────── ", "Q ║ Quit to Main Menu"};
  for (int i = 0; i < 8; ++i) {
    const std::string item = items[i];
    // A find result of 0 means the row text begins with the entry. Any padding after it is
    // ignored.
    EXPECT_EQ(Text(4 + i, 4, 30).find(item), 0u) << i;
  }
  // Entry 1 is the starting choice, so its whole bar from column 3 to column 30 is in the
  // highlight pair.
  EXPECT_TRUE(AttrsAre(4, 3, 30, Attr(defaults.dataHighlightPair)));
  // The others in the data pair, their hot keys in the highlight pair.
  EXPECT_EQ(AttrAt(5, 3), Attr(defaults.dataPair));
  // Column 4 holds each entry's key character, which is shown in the highlight pair even on
  // unselected rows.
  EXPECT_EQ(AttrAt(5, 4), Attr(defaults.dataHighlightPair));
  EXPECT_TRUE(AttrsAre(5, 5, 30, Attr(defaults.dataPair)));
}

// "3" picks the data pair, "2" picks background 1 and "f" picks foreground 14, giving {14, 1}. The
// new pair appears at once in the sample and in the list's own unselected rows.
TEST_F(ScreenColorsTest, DataNormalTextSetToYellowOnBlueShowsEverywhere) {
  term.Type("32f");  // Data Normal text, Blue background, Yellow foreground
  EXPECT_TRUE(Run(ScreenColors));
  const ColorPair yellowOnBlue{14, 1};
  EXPECT_EQ(session.settings.colors.dataPair, yellowOnBlue);
  EXPECT_EQ(Text(9, 51, 68), " Data Normal text ");
  EXPECT_TRUE(AttrsAre(9, 51, 68, Attr(yellowOnBlue)));
  EXPECT_TRUE(AttrsAre(5, 5, 30, Attr(yellowOnBlue)));  // the Selections list too

  // Quitting ends the command. After that, the main screen and a later command's window are drawn
  // from the stored settings, so they pick up the new data pair.
  term.Type("q");
  EXPECT_FALSE(Run(ScreenColors));
  PaintMainScreen(session);
  EXPECT_EQ(Text(4, 51, 69), " Database: TEST.QX7");
  EXPECT_TRUE(AttrsAre(4, 51, 76, Attr(yellowOnBlue)));  // the status window
  // Esc ends BackgroundChar straight away, but its window stays on screen. Rows 6 and 8 of that
  // window are drawn in the data pair.
  term.Type("\x1b");
  EXPECT_FALSE(Run(BackgroundChar));
  EXPECT_TRUE(AttrsAre(6, 3, 24, Attr(yellowOnBlue)));  // a later data window
  EXPECT_TRUE(AttrsAre(8, 6, 23, Attr(yellowOnBlue)));
}

// Only the background has been chosen so far. The data pair moves from the default {15, 4} to {15,
// 1}, keeping its old foreground, and the sample row is repainted before the foreground list
// opens.
TEST_F(ScreenColorsTest, ChosenBackgroundShowsBeforeTheForegroundIsAsked) {
  term.Type("32");  // Data Normal text, Blue; the foreground list is waiting
  EXPECT_TRUE(Run(ScreenColors));
  EXPECT_EQ(session.settings.colors.dataPair, (ColorPair{15, 1}));
  EXPECT_TRUE(AttrsAre(9, 51, 68, MakeAttribute(15, 1)));
  EXPECT_NE(Text(3, 16, 41).find("[Foreground Selections]"), std::string::npos);
}

// Each of the eight bars is blank with background b. The two windows share column 16, whose frame
// characters join them at rows 3 and 12.
TEST_F(ScreenColorsTest, BackgroundListShowsBarsAndJoinedFrames) {
  term.Type("4");  // Data Highlight text; the background list is waiting
  EXPECT_TRUE(Run(ScreenColors));
  EXPECT_NE(Text(3, 2, 16).find("[Colors]"), std::string::npos);
  for (int b = 0; b < 8; ++b) {
    EXPECT_EQ(Text(4 + b, 3, 15), std::string(13, ' ')) << b;
    EXPECT_TRUE(AttrsAre(4 + b, 3, 15, MakeAttribute(0, b))) << b;
  }
  EXPECT_EQ(Text(3, 16, 16), "╤");
  EXPECT_EQ(Text(12, 16, 16), "╧");
  EXPECT_EQ(AttrAt(3, 16), Attr(defaults.dataPair));
  EXPECT_NE(Text(3, 17, 41).find("[Background Selections]"), std::string::npos);
  const char* names[] = {"1 ║ Black", "2 ║ Blue",    "3 ║ Green", "4 ║ Cyan",
                         "5 ║ Red",   "6 ║ Magenta", "7 ║ Brown", "8 ║ White"};
  for (int i = 0; i < 8; ++i) {
    const std::string name = names[i];
    // Text returns UTF-8, and "║" takes three bytes for one column. The padding therefore adds 2
    // to undo that. For example, "1 ║ Black" is 11 bytes but 9 columns, so 23 − 11 + 2 = 14 spaces
    // fill columns 18 to 40.
    EXPECT_EQ(Text(4 + i, 18, 40), name + std::string(23 - name.size() + 2, ' ')) << i;
  }
  // The names are padded, so the bar fills the window.
  EXPECT_TRUE(AttrsAre(4, 17, 40, Attr(defaults.dataHighlightPair)));
  // This is the bottom frame of the names window, running from column 17 to column 41.
  EXPECT_EQ(Text(12, 17, 41), "════════════════════════╛");
}

// The foreground list shows 16 sample rows, 4 to 19, each in foreground f. After Esc in the
// background list the samples use background 0. Background key 3 gives 2 and key 8 gives 7.
TEST_F(ScreenColorsTest, ForegroundSamplesShowTheChosenBackgroundOrBlack) {
  struct Case {
    std::string keys;
    int background;
  };
  // "5": Dialog Normal text; then a background or Esc.
  const Case cases[] = {{"5\x1b", 0}, {"53", 2}, {"58", 7}};
  for (const Case& c : cases) {
    term.Type(c.keys);
    EXPECT_TRUE(Run(ScreenColors)) << c.keys;
    for (int f = 0; f < 16; ++f) {
      EXPECT_EQ(Text(4 + f, 3, 15), std::string(kSampleText)) << c.keys << " " << f;
      EXPECT_TRUE(AttrsAre(4 + f, 3, 15, MakeAttribute(f, c.background))) << c.keys << " " << f;
    }
    // With 16 entries the joined frame now runs down to row 20. The last two names, F and G, sit
    // on rows 18 and 19.
    EXPECT_EQ(Text(3, 16, 16), "╤");
    EXPECT_EQ(Text(20, 16, 16), "╧");
    EXPECT_EQ(Text(19, 18, 40), "G ║ High Intens. White ");
    EXPECT_EQ(Text(18, 18, 40), "F ║ Yellow             ");
    // A case leaves the command waiting, so the colours and the main screen are reset before the
    // next case.
    session.settings.colors = defaults;
    PaintMainScreen(session);
  }
}

// Esc in the background list keeps the old background 4, and "e" then gives foreground 13. A
// trailing "q" is added to every case so that Run ends, which is why each case expects false.
TEST_F(ScreenColorsTest, EscInEitherListKeepsThatHalfOfThePair) {
  struct Case {
    std::string keys;
    ColorPair data;
  };
  // "3": Data Normal text, high-intensity white on red at first.
  const Case cases[] = {
      {"3\x1b"
       "e",
       ColorPair{13, 4}},               // foreground only
      {"37\x1b", ColorPair{15, 6}},     // background only
      {"3\x1b\x1b", ColorPair{15, 4}},  // neither
      {"331", ColorPair{0, 2}},         // both: black on green
  };
  for (const Case& c : cases) {
    session.settings.colors = defaults;
    PaintMainScreen(session);
    term.Type(c.keys + "q");
    EXPECT_FALSE(Run(ScreenColors)) << c.keys;
    EXPECT_EQ(session.settings.colors.dataPair, c.data) << c.keys;
    // Copying the default data pair back and comparing the whole scheme shows that nothing but
    // dataPair changed.
    ColorScheme others = session.settings.colors;
    others.dataPair = defaults.dataPair;
    EXPECT_EQ(others, defaults) << c.keys;
  }
}

// A member pointer ties each entry to the field it should change. "8" and "G" give background 7
// and foreground 15.
TEST_F(ScreenColorsTest, EachEntryActsOnItsOwnPair) {
  struct Case {
    char entry;
    ColorPair ColorScheme::*pair;
  };
  const Case cases[] = {
      {'1', &ColorScheme::menuPair},   {'2', &ColorScheme::menuHotKeyPair},
      {'3', &ColorScheme::dataPair},   {'4', &ColorScheme::dataHighlightPair},
      {'5', &ColorScheme::dialogPair}, {'6', &ColorScheme::dialogHighlightPair},
  };
  for (const Case& c : cases) {
    session.settings.colors = defaults;
    term.Type(std::string(1, c.entry) + "8Gq");  // White background, high-intensity white
    EXPECT_FALSE(Run(ScreenColors)) << c.entry;
    ColorScheme expected = defaults;
    expected.*c.pair = ColorPair{15, 7};
    EXPECT_EQ(session.settings.colors, expected) << c.entry;
  }
}

// The hint is centred on the 80 columns. For example, "Menu Command Text" makes a 49-character
// hint. With left 14 it fills columns 15 to 63, right is 66, the corners sit at 13 and 67, and the
// shadow falls at column 68 on row 25.
TEST_F(ScreenColorsTest, HintNamesThePairInACentredBox) {
  struct Case {
    char entry;
    std::string label;
    int left;
  };
  const Case cases[] = {
      {'1', "Menu Command Text", 14},
      {'2', "Menu Command Character", 11},
      {'3', "Data Normal text", 14},
      {'6', "Dialog Highlight text", 12},
  };
  for (const Case& c : cases) {
    term.Type(std::string(1, c.entry));
    EXPECT_TRUE(Run(ScreenColors)) << c.entry;
    const std::string hint = "You are setting colors for the " + c.label + ".";
    const int right = 80 - c.left;
    EXPECT_EQ(Text(23, c.left + 1, c.left + static_cast<int>(hint.size())), hint) << c.entry;
    EXPECT_EQ(Text(22, c.left - 1, c.left - 1), "╒") << c.entry;
    EXPECT_EQ(Text(22, right + 1, right + 1), "╕") << c.entry;
    EXPECT_EQ(Text(24, c.left - 1, c.left - 1), "╘") << c.entry;
    EXPECT_EQ(Text(23, c.left - 1, c.left - 1), "│") << c.entry;
    EXPECT_NE(Text(22, c.left, right).find("[Message]"), std::string::npos) << c.entry;
    EXPECT_TRUE(AttrsAre(23, c.left, right, Attr(defaults.dialogPair))) << c.entry;
    EXPECT_EQ(AttrAt(25, right + 2), kShadowAttribute) << c.entry;
    session.settings.colors = defaults;
    PaintMainScreen(session);
  }
}

// Up from entry 1 wraps round to entry 8 (Quit), and a second Up reaches the separator. Picking
// the separator changes no colour and rings no bell. It redraws the list on entry 1, and the hint
// rows 22 to 25 are left as plain background pattern.
TEST_F(ScreenColorsTest, SeparatorShowsTheListAgainWithoutHint) {
  Keys({kUp, kUp, kKeyEnter});  // 1 -> 8 -> 7
  EXPECT_TRUE(Run(ScreenColors));
  EXPECT_EQ(session.settings.colors, defaults);
  EXPECT_NE(Text(3, 2, 31).find("[Selections]"), std::string::npos);
  EXPECT_TRUE(AttrsAre(4, 3, 30, Attr(defaults.dataHighlightPair)));  // back on entry 1
  EXPECT_TRUE(AttrsAre(10, 3, 30, Attr(defaults.dataPair)));
  for (int row = 22; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(Char(row, column), 178) << row;
    EXPECT_TRUE(AttrsAre(row, 1, 80, Attr(defaults.dialogHighlightPair))) << row;
  }
  EXPECT_EQ(term.bells(), 0);
}

// "611" sets the dialog highlight pair to 0 on 0, and "555" sets the dialog pair to 4 on 4. The
// hint box at row 23 and the erased rows 21 and 25 still use the default pairs. That is why they
// stay readable even after both dialog pairs are set unreadable.
TEST_F(ScreenColorsTest, ErasingAndHintKeepTheStartingDialogColours) {
  // Dialog Highlight black on black, Dialog Normal red on red, then entry 1:
  // its hint and the erased areas still use the colours the command began with.
  term.Type(
      "611"
      "555"
      "1");
  EXPECT_TRUE(Run(ScreenColors));
  EXPECT_EQ(session.settings.colors.dialogHighlightPair, (ColorPair{0, 0}));
  EXPECT_EQ(session.settings.colors.dialogPair, (ColorPair{4, 4}));
  EXPECT_TRUE(AttrsAre(23, 15, 66, Attr(defaults.dialogPair)));  // the hint box
  EXPECT_TRUE(AttrsAre(25, 1, 12, Attr(defaults.dialogHighlightPair)));
  EXPECT_TRUE(AttrsAre(21, 1, 43, Attr(defaults.dialogHighlightPair)));
  // The sample follows the new colours.
  EXPECT_EQ(AttrAt(19, 46), MakeAttribute(0, 0));
  EXPECT_TRUE(AttrsAre(15, 51, 68, MakeAttribute(4, 4)));
}

// The command is left with "q", "Q" or Esc, each after setting the menu pair to 14 on 2. Every way
// out recomputes session.menuAttribute and restarts the clock at row 1, column 56 in that
// attribute.
TEST_F(ScreenColorsTest, LeavingSetsTheClockInTheNewMenuColours) {
  for (const char* leave : {"q", "Q", "\x1b"}) {
    session.settings.colors = defaults;
    term.Type(std::string("13f") + leave);  // Menu Command Text yellow on green
    EXPECT_FALSE(Run(ScreenColors)) << leave;
    EXPECT_EQ(session.menuAttribute, MakeAttribute(14, 2)) << leave;
    EXPECT_EQ(console.clock().attribute, MakeAttribute(14, 2)) << leave;
    EXPECT_EQ(console.clock().row, 1);
    EXPECT_EQ(console.clock().column, 56);
    EXPECT_TRUE(console.clockRunning()) << leave;
  }
  // The dialog attribute of the start stays as it was.
  EXPECT_EQ(session.dialogAttribute, Attr(defaults.dialogPair));
}

// The clock changes colour only on leaving. While the command waits, the clock keeps the menu pair
// it started with.
TEST_F(ScreenColorsTest, ClockKeepsItsColourWhileTheCommandRuns) {
  term.Type("13f");
  EXPECT_TRUE(Run(ScreenColors));
  EXPECT_EQ(console.clock().attribute, Attr(defaults.menuPair));
}

// Choosing both halves of a pair replaces the bad values completely. The stored pattern of 999 is
// not changed by this command, and only its low byte reaches the screen cell.
TEST_F(ScreenColorsTest, ValuesOutOfRangeAreRepairedByChoosing) {
  // Colours and a pattern no list offers (the settings file never gives
  // them: they fall back to their defaults when read).
  session.settings.colors.menuPair = {300, -7};
  session.settings.colors.dataPair = {99, 12};
  session.settings.backgroundChar = 999;
  term.Type(
      "12f"
      "32f"
      "q");
  EXPECT_FALSE(Run(ScreenColors));
  EXPECT_EQ(session.settings.colors.menuPair, (ColorPair{14, 1}));
  EXPECT_EQ(session.settings.colors.dataPair, (ColorPair{14, 1}));
  EXPECT_EQ(console.clock().attribute, MakeAttribute(14, 1));
  EXPECT_EQ(Char(25, 1), 999 & 0xFF);
}

}  // namespace
}  // namespace qb
