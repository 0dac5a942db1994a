/*
 * Tests InputDialog, the SINPUT line editor and GETKEY against a HeadlessTerminal that replays
 * scripted keys. When the script runs out while a dialog waits, ScriptExhausted is thrown, leaving
 * the screen exactly as the user would see it. Picture and layout tests use the UiTest fixture's
 * shared term and con with its Text and Attrs helpers. Table-driven tests build a fresh terminal
 * and console for each case, so lock keys, bells and cursor state cannot leak from one case to the
 * next.
 */
#include "ui/input_dialog.h"

#include <vector>

#include "support/test_keys.h"
#include "ui/line_editor.h"
#include "ui_fixture.h"

namespace qb {
namespace {

using test::UiTest;

// The two pairs appear in Attrs output as the attribute bytes in the comments: the second member
// is the high digit, the first the low one, so {15, 1} is 0x1F.
constexpr ColorPair kDialog{0, 7};  // 0x70
constexpr ColorPair kField{15, 1};  // 0x1F

using namespace test::keys;

// One Ch key per byte, so '\r', '\b', '\t' and '\x1b' in the text act as Return, Backspace, Tab
// and Esc in the cases below.
std::vector<Key> Typed(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Ch(c));
  return keys;
}
// Joins key scripts; a is taken by value and returned extended.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kPrompt = "Enter disk label " + std::string(kInputArrow);

Answer Entered(std::string text) { return {AnswerKind::kEntered, std::move(text)}; }

class InputDialogTest : public UiTest {};

// Only 'b' is scripted, so the dialog throws while waiting for more and its drawing can be
// checked. The frame fills rows 23 to 25, the three-cell field sits at columns 23 to 25, and
// column 26 is back in the dialog colour.
TEST_F(InputDialogTest, Picture) {
  PaintPattern();
  const Screen before = screen();
  term.Press(Ch('b'));
  EXPECT_THROW(InputDialog(con, kDialog, kField, kPrompt, "???"), ScriptExhausted);
  EXPECT_EQ(Text(23, 1, 80), "╒[ Dialog Box ]" + Repeat("═", 64) + "╕");
  // The field starts at the prompt length + 2: column 23.
  EXPECT_EQ(Text(24, 1, 80), "│Enter disk label ══► b░░" + std::string(54, ' ') + "│");
  EXPECT_EQ(Text(25, 1, 80), "╘" + Repeat("═", 78) + "╛");
  EXPECT_EQ(Attrs(24, 2, 22), Repeat("70", 21));
  EXPECT_EQ(Attrs(24, 23, 26), "1F1F1F70");
  // No shadow: row 22 and the rest of the screen are untouched.
  for (int c = 1; c <= kScreenColumns; ++c) EXPECT_EQ(screen().At(22, c), before.At(22, c)) << c;
  // After one character the cursor sits in the field's second cell.
  EXPECT_EQ(screen().cursor().row, 24);
  EXPECT_EQ(screen().cursor().column, 24);
  EXPECT_TRUE(screen().cursor().visible);
  EXPECT_EQ(con.GetEditorOptions().padChar, 176);
  EXPECT_EQ(con.GetEditorOptions().editWriteMode, 1);
  EXPECT_EQ(con.GetEditorOptions().startColumn, 1);
}

// A prompt quoting a long path keeps its start and end on the line, so the
// field stays on screen; the frame below is untouched.
TEST_F(InputDialogTest, PromptTooLongForTheLineKeepsItsEnds) {
  // The path alone is 11 + 90 + 9 = 110 characters, more than the 78 cells inside the frame. The
  // prompt is cut in its middle with "...", keeping its start and the last 15 'p's with the rest.
  const std::string path = "/home/user/" + std::string(90, 'p') + "/restored";
  const std::string prompt =
      " Proceed to restore 1 file(s) to path '" + path + "' (Y/N)? " + std::string(kInputArrow);
  term.Type("y");
  EXPECT_THROW(InputDialog(con, kDialog, kField, prompt, "?"), ScriptExhausted);
  EXPECT_EQ(Text(24, 1, 80), "│ Proceed to restore 1 file(s) to path..." + std::string(15, 'p') +
                                 "/restored' (Y/N)? ══► y│");
  EXPECT_EQ(Text(25, 1, 80), "╘" + Repeat("═", 78) + "╛");
  // The one-cell field holds 'y' at column 79, and the cursor waits just after it.
  EXPECT_EQ(screen().cursor().column, 80);
  term.Type("y\r");
  EXPECT_EQ(InputDialog(con, kDialog, kField, prompt, "?"), Entered("y"));
}

// The number of '?' in fieldTemplate sets the field width. Each case checks the answer, that every
// scripted key was read, that no bell rang, and that the cursor ends hidden on row 1.
TEST_F(InputDialogTest, Answers) {
  struct Case {
    const char* name;
    const char* fieldTemplate;
    const char* initial;
    bool insert;
    std::vector<Key> keys;
    Answer answer;
  };
  const Answer esc{AnswerKind::kEscaped, {}};
  const Answer empty{AnswerKind::kEmpty, {}};
  const Case cases[] = {
      {"one character", "?", "", false, {Ch('b'), kRet}, Entered("b")},
      {"esc", "?", "", false, {kEsc}, esc},
      {"esc after typing", "?????", "", false, Typed("ab") + std::vector<Key>{kEsc}, esc},
      {"return alone", "?", "", false, {kRet}, empty},
      {"return on blanks", "???", "", false, Typed("  ") + std::vector<Key>{kRet}, empty},
      {"trailing blanks go", "?????", "", false, Typed("ab  \r"), Entered("ab")},
      {"leading blanks stay", "?????", "", false, Typed(" ab\r"), Entered(" ab")},
      {"a second character is refused", "?", "", false, Typed("ab\r"), Entered("a")},
      {"backspace removes the first", "?", "", false, Typed("ab\b\r"), empty},
      {"overwrite replaces", "?????", "xyz", false, Typed("a\r"), Entered("ayz")},
      {"insert puts in front", "?????", "xyz", true, Typed("a\r"), Entered("axyz")},
      {"insert in a full field is refused", "???", "xyz", true, Typed("a\r"), Entered("xyz")},
      {"overwrite in a full field is refused too", "???", "xyz", false, Typed("a\r"),
       Entered("xyz")},
      {"the initial text is kept", "?????", "old", false, {kRet}, Entered("old")},
      {"an initial text is cut to the field", "???", "longer", false, {kRet}, Entered("lon")},
      {"typing beyond the field is refused",
       "???",
       "ab",
       false,
       {kEnd, kRight, kRight, Ch('c'), kRet},
       Entered("ab")},
      {"typing after a gap appends blanks",
       "?????",
       "a",
       false,
       {kEnd, kRight, kRight, Ch('b'), kRet},
       Entered("a  b")},
      {"codes 128-255 refused, 127 accepted",
       "?????",
       "",
       false,
       {Ch('\xB0'), Ch('\xFF'), Ch('\x80'), Ch('\x7F'), Ch('~'), kRet},
       Entered("\x7F~")},
      {"the Insert key switches to insert",
       "?????",
       "xyz",
       false,
       {kIns, Ch('a'), kRet},
       Entered("axyz")},
      {"Ctrl+V switches to overwrite",
       "?????",
       "xyz",
       true,
       {Ctrl('V'), Ch('a'), kRet},
       Entered("ayz")},
      {"Tab does not end the dialog", "???", "", false, {Key{9, 15}, Ch('a'), kRet}, Entered("a")},
      {"other control keys are ignored",
       "???",
       "",
       false,
       {Ctrl('B'), Ctrl('C'), Ctrl('R'), Ctrl('Z'), Ch('a'), kRet},
       Entered("a")},
      {"other extended keys are ignored",
       "???",
       "",
       false,
       {Extended(scan::kF1), Extended(scan::kPgDn), Ch('a'), kRet},
       Entered("a")},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    // The first argument sets the insert lock the dialog starts with; the other three locks are
    // off.
    console.SetLockKeys(c.insert, false, false, false);
    for (Key k : c.keys) t.Press(k);
    EXPECT_EQ(InputDialog(console, kDialog, kField, kPrompt, c.fieldTemplate, c.initial), c.answer)
        << c.name;
    EXPECT_EQ(t.pendingKeys(), 0u) << c.name;
    EXPECT_EQ(t.bells(), 0) << c.name;  // refusals are silent in the dialog
    EXPECT_FALSE(console.screen().cursor().visible) << c.name;
    EXPECT_EQ(console.screen().cursor().row, 1) << c.name;
  }
}

// The cursor position after the keys, shown by overwriting there with '#'.
TEST_F(InputDialogTest, CursorAndEditingKeys) {
  struct Case {
    const char* name;
    const char* initial;
    std::vector<Key> keys;
    const char* answer;
  };
  const Case cases[] = {
      {"starts at 1", "abc def", {}, "#bc def"},
      {"End", "abc def", {kEnd}, "abc def#"},
      {"Home", "abc def", {kEnd, kHome}, "#bc def"},
      {"Left", "abc def", {kEnd, kLeft}, "abc de#"},
      {"Left stops at 1", "abc", {kLeft}, "#bc"},
      {"Right", "abc", {kRight}, "a#c"},
      {"Ctrl+S and Ctrl+D", "abcdef", {Ctrl('D'), Ctrl('D'), Ctrl('S')}, "a#cdef"},
      {"Right stops one cell beyond the field",
       "abc",
       {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight,
        kLeft},
       "abc      #"},
      {"Ctrl+Left from the end", "abc def", {kEnd, kCtrlLeft}, "abc #ef"},
      {"Ctrl+Left twice", "abc def", {kEnd, kCtrlLeft, kCtrlLeft}, "#bc def"},
      {"Ctrl+Left over blanks", "ab   cd", {kEnd, kLeft, kLeft, kLeft, kCtrlLeft}, "#b   cd"},
      {"Ctrl+A is word left", "abc def", {kEnd, Ctrl('A')}, "abc #ef"},
      {"Ctrl+Right", "abc def", {kCtrlRight}, "abc #ef"},
      {"Ctrl+Right on the last word stops on its last character",
       "abc def",
       {kCtrlRight, kCtrlRight},
       "abc de#"},
      {"Ctrl+F is word right", "ab   cd", {Ctrl('F')}, "ab   #d"},
      {"Delete", "abc", {kDel}, "#c"},
      {"Ctrl+G deletes", "abc", {kRight, Ctrl('G')}, "a#"},
      {"Delete at the end does nothing", "abc", {kEnd, kDel}, "abc#"},
      {"Backspace", "abc", {kEnd, kBack}, "ab#"},
      {"Backspace at 1 does nothing", "abc", {kBack}, "#bc"},
      {"Ctrl+End deletes to the end", "abc def", {kRight, kRight, kCtrlEnd}, "ab#"},
      {"Ctrl+Q Y deletes to the end", "abc def", {kRight, Ctrl('Q'), Ch('y')}, "a#"},
      {"Ctrl+Q Ctrl+Y too", "abc def", {kRight, Ctrl('Q'), Ctrl('Y')}, "a#"},
      {"Ctrl+Q D goes to the end", "abc", {Ctrl('Q'), Ch('d')}, "abc#"},
      {"Ctrl+Q S goes to 1", "abc", {kEnd, Ctrl('Q'), Ctrl('S')}, "#bc"},
      {"Ctrl+Q eats any other key", "abc", {Ctrl('Q'), Ch('x')}, "#bc"},
      {"Ctrl+Q eats extended keys", "abc", {Ctrl('Q'), kEnd}, "#bc"},
      {"Ctrl+T deletes a word", "abc def", {Ctrl('T')}, "#def"},
      {"Ctrl+T deletes blanks", "ab   cd", {kRight, kRight, Ctrl('T')}, "ab#d"},
      {"Ctrl+T at the end does nothing", "ab", {kEnd, Ctrl('T')}, "ab#"},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    for (Key k : c.keys) t.Press(k);
    // No SetLockKeys here, so the editor starts in overwrite and '#' replaces the character under
    // the cursor.
    t.Press(Ch('#'));
    t.Press(kRet);
    EXPECT_EQ(InputDialog(console, kDialog, kField, kPrompt, "??????????", c.initial),
              Entered(c.answer))
        << c.name;
  }
}

// Ctrl+V toggles insert: here it turns insert on from off, while in Answers it turns it off. The
// setting is kept in the console between dialogs, and the cursor is tall while inserting.
TEST_F(InputDialogTest, InsertStateCarriesOverAndShapesTheCursor) {
  // Only the second lock, caps, is set here, so the check further down can show that toggling
  // insert leaves it alone.
  con.SetLockKeys(false, true, false, false);
  term.Press(Ctrl('V'));
  EXPECT_THROW(InputDialog(con, kDialog, kField, kPrompt, "?????", "xyz"), ScriptExhausted);
  EXPECT_TRUE(con.GetLockKeys().insert);
  EXPECT_TRUE(con.GetLockKeys().caps);  // the other lock keys are kept
  EXPECT_TRUE(screen().cursor().tall);

  // The next question starts in insert mode.
  term.Type("a\r");
  EXPECT_EQ(InputDialog(con, kDialog, kField, kPrompt, "?????", "xyz"), Entered("axyz"));
  term.Press(Ctrl('V'));
  term.Type("a\r");
  EXPECT_EQ(InputDialog(con, kDialog, kField, kPrompt, "?????", "xyz"), Entered("ayz"));
  EXPECT_FALSE(con.GetLockKeys().insert);

  // With insert off, a new dialog shows a short cursor; kIns turns insert on and the cursor tall
  // again.
  EXPECT_THROW(InputDialog(con, kDialog, kField, kPrompt, "?????"), ScriptExhausted);
  EXPECT_FALSE(screen().cursor().tall);
  term.Press(kIns);
  EXPECT_THROW(InputDialog(con, kDialog, kField, kPrompt, "?????"), ScriptExhausted);
  EXPECT_TRUE(screen().cursor().tall);
}

// A field of 25 cells over an answer of up to 255 characters, seen cell by
// cell while the dialog waits: the cells show the part of the text around
// the cursor, and every editing key works on the whole text.
TEST_F(InputDialogTest, LongAnswerScrollsInItsField) {
  const std::string typed30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::string fill = "░";
  const auto filled = [&](const std::string& text) {
    std::string cells = text;
    for (std::size_t n = text.size(); n < 25; ++n) cells += fill;
    return cells;
  };
  const auto times = [](Key key, int n) {
    return std::vector<Key>(static_cast<std::size_t>(n), key);
  };
  struct Case {
    const char* name;
    bool insert;
    std::vector<Key> keys;
    // Columns 23 to 47 are the 25 field cells.
    std::string cells;  // columns 23 to 47
    int cursor;         // the cursor's column
    std::string answer;
  };
  const Case cases[] = {
      {"a short answer shows as in any field", false, Typed("abc"), filled("abc"), 26, "abc"},
      {"a full field scrolls to keep the cursor in it", false, Typed(typed30.substr(0, 25)),
       filled("bcdefghijklmnopqrstuvwxy"), 47, typed30.substr(0, 25)},
      {"typing on scrolls by one cell a character", false, Typed(typed30),
       filled("ghijklmnopqrstuvwxyz0123"), 47, typed30},
      {"Home shows the start", false, Typed(typed30) + std::vector<Key>{kHome},
       "abcdefghijklmnopqrstuvwxy", 23, typed30},
      {"Right past the last cell scrolls one", false,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 25), "bcdefghijklmnopqrstuvwxyz",
       47, typed30},
      {"Left within the cells does not scroll", false,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 25) + times(kLeft, 24),
       "bcdefghijklmnopqrstuvwxyz", 23, typed30},
      {"Left before the first cell scrolls back", false,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 25) + times(kLeft, 25),
       "abcdefghijklmnopqrstuvwxy", 23, typed30},
      {"End after Home", false, Typed(typed30) + std::vector<Key>{kHome, kEnd},
       filled("ghijklmnopqrstuvwxyz0123"), 47, typed30},
      {"Ctrl+Q S and Ctrl+Q D", false,
       Typed(typed30) + std::vector<Key>{Ctrl('Q'), Ch('s'), Ctrl('Q'), Ch('d')},
       filled("ghijklmnopqrstuvwxyz0123"), 47, typed30},
      {"Backspace keeps the view", false, Typed(typed30) + std::vector<Key>{kBack, kBack},
       filled("ghijklmnopqrstuvwxyz01"), 45, typed30.substr(0, 28)},
      {"Delete out of sight of the start", false,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 27) + std::vector<Key>{kDel},
       "defghijklmnopqrstuvwxyz02", 47, "abcdefghijklmnopqrstuvwxyz023"},
      {"insert beyond the first cells", true,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 27) + Typed("X"),
       "efghijklmnopqrstuvwxyz0X1", 47, "abcdefghijklmnopqrstuvwxyz0X123"},
      {"overwrite beyond the first cells", false,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 27) + Typed("X"),
       "efghijklmnopqrstuvwxyz0X2", 47, "abcdefghijklmnopqrstuvwxyz0X23"},
      {"Ctrl+End cuts the hidden rest", false,
       Typed(typed30) + std::vector<Key>{kHome} + times(kRight, 5) + std::vector<Key>{kCtrlEnd},
       filled("abcde"), 28, "abcde"},
      {"word moves across the edge", false,
       Typed("first second third fourth fifth sixth") +
           std::vector<Key>{kHome, kCtrlRight, kCtrlRight, kCtrlRight, kCtrlRight},
       "rst second third fourth f", 47, "first second third fourth fifth sixth"},
      {"word left from the end", false,
       Typed("first second third fourth fifth sixth") + std::vector<Key>{kCtrlLeft, kCtrlLeft},
       filled("third fourth fifth sixth"), 36, "first second third fourth fifth sixth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice: once stopped mid-wait to see the cells and cursor, once finished with
    // Return to check the answer.
    for (const bool answered : {false, true}) {
      HeadlessTerminal t;
      Console console(t);
      console.SetLockKeys(c.insert, false, false, false);
      for (Key k : c.keys) t.Press(k);
      if (!answered) {
        // The script ends while the dialog waits: the field is as the user sees it.
        EXPECT_THROW(
            InputDialog(console, kDialog, kField, kPrompt, std::string(25, '?'), {}, kLongAnswer),
            ScriptExhausted);
        EXPECT_EQ(ScreenText(console.screen(), 24, 23, 47), c.cells);
        EXPECT_EQ(ScreenText(console.screen(), 24, 48, 48), " ");  // nothing beyond the field
        EXPECT_EQ(console.screen().cursor().row, 24);
        EXPECT_EQ(console.screen().cursor().column, c.cursor);
        continue;
      }
      t.Press(kRet);
      EXPECT_EQ(
          InputDialog(console, kDialog, kField, kPrompt, std::string(25, '?'), {}, kLongAnswer),
          Entered(c.answer));
      EXPECT_EQ(t.bells(), 0);
      // Afterwards the field shows the answer's start and blanks.
      std::string shown = c.answer.substr(0, 25);
      shown.resize(25, ' ');
      EXPECT_EQ(ScreenText(console.screen(), 24, 23, 47), shown);
    }
  }
}

TEST_F(InputDialogTest, LongAnswerStopsAt255WithTheBell) {
  std::string text;
  // The text is 'a' to 'z' repeated, 260 characters, so it runs five past the limit.
  for (int i = 0; i < 260; ++i) text += static_cast<char>('a' + i % 26);
  term.Type(text);
  EXPECT_THROW(InputDialog(con, kDialog, kField, kPrompt, std::string(25, '?'), {}, kLongAnswer),
               ScriptExhausted);
  // 255 taken, the cursor in the last cell after them; five refused, each rung.
  EXPECT_EQ(term.bells(), 5);
  // With 255 taken the cursor is on position 256. The view shows characters 232 to 255 (indices
  // 231 to 254) in columns 23 to 46, and the fill cell at column 47 under the cursor.
  EXPECT_EQ(Text(24, 23, 47), text.substr(231, 24) + "░");
  EXPECT_EQ(screen().cursor().column, 47);

  // The same 260 keys, then Return, yield only the first 255.
  term.Type(text + "\r");
  EXPECT_EQ(InputDialog(con, kDialog, kField, kPrompt, std::string(25, '?'), {}, kLongAnswer),
            Entered(text.substr(0, 255)));
  // An answer given to start with is kept up to the same length.
  term.Press(kEnd);
  term.Type("!\r");
  EXPECT_EQ(InputDialog(con, kDialog, kField, kPrompt, std::string(25, '?'), text.substr(0, 40),
                        kLongAnswer),
            Entered(text.substr(0, 40) + "!"));
}

class LineEditorTest : public UiTest {};

// SINPUT edits a four-character buffer at row 10, column 20. It returns the text, its length and
// the key that ended the edit, with special keys giving negative codes as listed in the table.
// fillRequired -1 ignores Return, Esc and Tab until the field is full, so "ab\r\x1b\tcd\r" ends
// with "abcd" and Return.
TEST_F(LineEditorTest, OptionsAndExitCodes) {
  struct Options {
    int special = 0, reject = 0, full = 0, accept = 0, upper = 0, tab = 0;
    int fillRequired = 0;
    int classes = -17;
  };
  struct Case {
    const char* name;
    Options o;
    std::vector<Key> keys;
    std::string text;  // padded to the field width (4)
    int length, exitKey, bells;
  };
  const Key f1 = Extended(scan::kF1), pgdn = Extended(scan::kPgDn);
  const Case cases[] = {
      {"return", {}, Typed("ab\r"), "ab  ", 2, 13, 0},
      {"esc keeps the text", {}, Typed("ab\x1b"), "ab  ", 2, 27, 0},
      {"F1 exits with special keys", {.special = 1}, {f1}, "    ", 0, -59, 0},
      {"PgDn exits with special keys", {.special = 1}, {pgdn}, "    ", 0, -81, 0},
      {"Ctrl+C is PgDn", {.special = 1}, {Ctrl('C')}, "    ", 0, -81, 0},
      {"Ctrl+R is PgUp", {.special = 1}, {Ctrl('R')}, "    ", 0, -73, 0},
      {"Ctrl+Q C is Ctrl+PgDn", {.special = 1}, {Ctrl('Q'), Ch('c')}, "    ", 0, -118, 0},
      {"Ctrl+Q Ctrl+R is Ctrl+PgUp", {.special = 1}, {Ctrl('Q'), Ctrl('R')}, "    ", 0, -132, 0},
      {"Ctrl+Q C without special keys", {}, {Ctrl('Q'), Ch('C'), kRet}, "    ", 0, 13, 0},
      {"editing keys never exit",
       {.special = 1},
       {kHome, kEnd, kDel, Ch('a'), kRet},
       "a   ",
       1,
       13,
       0},
      {"tab exits with a tab mask", {.tab = 1}, Typed("a\t"), "a   ", 1, 9, 0},
      {"only a full field ends a fill-required edit",
       {.tab = 1, .fillRequired = -1},
       Typed("ab\r\x1b\tcd\r"),
       "abcd",
       4,
       13,
       0},
      {"accept when full", {.accept = 1}, Typed("abcd"), "abcd", 4, 13, 0},
      {"force upper", {.upper = 1}, Typed("aB1\r"), "AB1 ", 3, 13, 0},
      {"beep on a full field", {.full = 1}, Typed("abcde\r"), "abcd", 4, 13, 1},
      {"beep on a refused class",
       {.reject = 1, .classes = kClassLetter},
       Typed("a1b\r"),
       "ab  ",
       2,
       13,
       1},
      {"beep beyond the field",
       {.reject = 1},
       {kRight, kRight, kRight, kRight, Ch('x'), kRet},
       "    ",
       0,
       13,
       1},
      {"digits only", {.classes = kClassDigit}, Typed("a1 2\r"), "12  ", 2, 13, 0},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    // "_" is the pad character; the flags that follow switch special-key exits, beeps on refused
    // classes and beeps on a full field.
    console.SetEditorOptions("_", c.o.special, c.o.reject, c.o.full, 1);
    console.SetEditorStart(1, c.o.accept);
    console.editorOptions().forceUpper = c.o.upper;
    console.editorOptions().tabMask = c.o.tab;
    for (Key k : c.keys) t.Press(k);
    // SINPUT edits at the cursor position, so it is placed before each call.
    Locate(console.screen(), 10, 20);
    std::string text = "    ";
    int length = 0, exitKey = 0;
    SINPUT(console, text, length, c.o.classes, c.o.fillRequired, 0x1F, exitKey);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(exitKey, c.exitKey) << c.name;
    EXPECT_EQ(t.bells(), c.bells) << c.name;
    EXPECT_EQ(t.pendingKeys(), 0u) << c.name;
  }
}

// SetEditorStart(0, 0) puts the cursor just after the text. Only the first length characters
// count, so with length 2 and insert on, 'x' lands in the third cell and the rest shows as pad.
TEST_F(LineEditorTest, FieldAndCursorWhileEditingAndAfter) {
  con.SetEditorOptions("_", 0, 0, 0, 1);
  con.SetEditorStart(0, 0);  // start just after the text
  screen().cursor().tall = false;
  con.SetLockKeys(true, false, false, false);
  Locate(screen(), 10, 20);
  std::string text = "abc   ";
  int length = 2;
  int exitKey = 0;
  term.Type("x");
  EXPECT_THROW(SINPUT(con, text, length, -17, 0, 0x1F, exitKey), ScriptExhausted);
  EXPECT_EQ(Text(10, 20, 25), "abx___");
  // The six field cells take the given attribute 0x1F; column 26 keeps the screen's 07.
  EXPECT_EQ(Attrs(10, 20, 26), "1F1F1F1F1F1F07");
  EXPECT_EQ(screen().cursor().column, 23);
  EXPECT_TRUE(screen().cursor().tall);

  Locate(screen(), 10, 20);
  screen().cursor().tall = false;
  text = "abc   ";
  length = 3;
  term.Type("\r");
  // On Return the field is redrawn with blanks, and the cursor goes back to where it was located,
  // short again.
  SINPUT(con, text, length, -17, 0, 0x1F, exitKey);
  EXPECT_EQ(text, "abc   ");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(Text(10, 20, 25), "abc   ");  // blanks, not the pad character
  EXPECT_EQ(screen().cursor().row, 10);
  EXPECT_EQ(screen().cursor().column, 20);
  EXPECT_FALSE(screen().cursor().tall);
}

TEST(GetKeyTest, ReturnsOrdinaryAndExtendedKeys) {
  HeadlessTerminal t;
  Console console(t);
  t.Press(Extended(scan::kUp));
  t.Type("q");
  // An extended key comes back with ch 0 and its scan code; an ordinary key carries its character.
  EXPECT_EQ(GETKEY(console), (Key{0, 72}));
  EXPECT_EQ(GETKEY(console).ch, 'q');
  EXPECT_THROW(GETKEY(console), ScriptExhausted);  // it only returns on a key
}

// Work the console does while a question waits (the shelf's index): a
// slice whenever no key is waiting; the question ends when the work does,
// and keys typed meanwhile are taken at once.
TEST_F(InputDialogTest, IdleWorkRunsBetweenKeysAndItsEndEndsTheQuestion) {
  struct Case {
    const char* typed;
    int slicesNeeded;
    Answer answer;
    int slicesDone;
  };
  const Answer workDone{AnswerKind::kWorkDone, {}};
  const Case cases[] = {
      {"", 3, workDone, 3},
      {"", 1, workDone, 1},
      // Keys already typed come first: the work waits for a moment without one.
      {"ab\r", 3, Entered("ab"), 0},
      {"\x1b", 3, {AnswerKind::kEscaped, {}}, 0},
  };
  for (const Case& c : cases) {
    int slices = 0;
    con.SetIdleWork([&] { return ++slices < c.slicesNeeded; });
    for (const Key key : Typed(c.typed)) term.Press(key);
    EXPECT_EQ(InputDialog(con, kDialog, kField, kPrompt, "???"), c.answer) << c.typed;
    EXPECT_EQ(slices, c.slicesDone) << c.typed;
    // The work stays set only when it never finished; ending it clears it from the console.
    EXPECT_EQ(con.idleWorkSet(), c.slicesDone == 0) << c.typed;
    // con is shared across cases, so the work is removed before the next one.
    con.SetIdleWork(nullptr);
  }
  // Without work a wait that finds no key waits on: the script ends.
  EXPECT_THROW(InputDialog(con, kDialog, kField, kPrompt, "?"), ScriptExhausted);
}

}  // namespace
}  // namespace qb
