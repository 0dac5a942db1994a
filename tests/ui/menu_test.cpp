/*
 * Exercises the menu bar, its pull-downs and the item chooser against a headless terminal whose
 * keys are queued before each call. A call runs until it returns a choice or 0. If the queued keys
 * run out first, it throws ScriptExhausted, which freezes the screen mid-interaction so it can be
 * inspected. Tests then compare the returned choice, the bell count, the keys left unread and the
 * text and attributes of screen cells. Many compare against a snapshot taken after PaintPattern to
 * see which cells were put back. MenuTest supplies the main menu table and a fixed colour set, and
 * ChooserTest adds a short list.
 */
#include <vector>

#include "app/commands.h"
#include "support/test_keys.h"
#include "ui/hot_key_label.h"
#include "ui/item_list.h"
#include "ui/menu_bar.h"
#include "ui/menu_table.h"
#include "ui_fixture.h"

namespace qb {
namespace {

using test::UiTest;

// Distinct pairs, so every cell shows which one drew it.
const MenuColors kColors{ColorPair{7, 1}, ColorPair{0, 7}, ColorPair{14, 1}};  // 17, 70, 1E

using namespace test::keys;

class MenuTest : public UiTest {
 protected:
  // Keys go to the fixture's own terminal and are read in order by the next call on con; keys a
  // call does not read stay pending for the one after.
  void Script(const std::vector<Key>& keys) {
    for (Key k : keys) term.Press(k);
  }
  // MenuBar returns the menu and item numbers, both counted from 1, or an empty MenuChoice when
  // Esc leaves the bar, as the Choices cases show.
  MenuChoice RunBar() { return MenuBar(con, table, kHotKeyMarker, kColors); }
  MenuTable table = MainMenuTable();
};

TEST_F(MenuTest, LabelsShowTheHotKeyInItsOwnColours) {
  struct Case {
    const char* text;
    int mode;
    const char* shown;
    const char* attrs;
  };
  // Two hex digits per shown character: the marker takes no cell, so "Report to ^Print" shows 15
  // characters, 30 digits, with 1E on the 11th, the P. A selected label is all 70, with no hot-key
  // colour.
  const Case cases[] = {
      {"Report to ^Print", kLabelNormal, "Report to Print",
       "17171717171717171717"
       "1E17171717"},
      {"Report to ^Print", kLabelSelected, "Report to Print",
       "70707070707070707070"
       "7070707070"},
      {"U^Tilities", kLabelNormal, "UTilities", "171E17171717171717"},
      {"Plain", kLabelNormal, "Plain", "1717171717"},
      {"Plain", kLabelSelected, "Plain", "7070707070"},
  };
  for (const Case& c : cases) {
    PaintPattern();
    Locate(screen(), 5, 10);
    DrawHotKeyLabel(screen(), c.text, kColors, kHotKeyMarker, c.mode);
    // For "Report to Print", 15 characters from column 10 end at 10 + 15 - 1 = 24.
    const int last = 10 + static_cast<int>(std::string_view(c.shown).size()) - 1;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text(5, 10, last), c.shown);
    EXPECT_EQ(Attrs(5, 10, last), c.attrs);
  }
  // The marker takes no room, and trailing blanks are not drawn.
  PaintPattern();
  const Screen before = screen();
  Locate(screen(), 5, 10);
  DrawHotKeyLabel(screen(), "^Abc  ", kColors, kHotKeyMarker, kLabelNormal);
  EXPECT_EQ(Text(5, 10, 12), "Abc");
  EXPECT_EQ(screen().At(5, 13), before.At(5, 13));
}

TEST_F(MenuTest, KeysAreUpperCasedForComparison) {
  struct Case {
    Key in, out;
  };
  // Lower-case letters become upper case and digits stay as they are. Alt+F4, F6 and F9 read as
  // Left, Right and Down. Extended keys with scan codes 97 to 122 drop by 32 (97 to 65), while 96
  // and 123, just outside that range, are kept.
  for (const Case& c : {Case{Ch('t'), Ch('T')}, Case{Ch('T'), Ch('T')}, Case{Ch('1'), Ch('1')},
                        Case{kAltF4, kLeft}, Case{kAltF6, kRight}, Case{kAltF9, kDown},
                        Case{Extended(97), Extended(65)}, Case{Extended(122), Extended(90)},
                        Case{Extended(96), Extended(96)}, Case{Extended(123), Extended(123)}}) {
    EXPECT_EQ(MenuKey(c.in), c.out) << int(c.in.ch) << "/" << int(c.in.scan);
  }
  // The hot key is the character after the marker, upper-cased; a text with no marker, or with the
  // marker as its last character, has no hot key.
  EXPECT_EQ(HotKeyOf("Con^vert to V7 format", '^'), 'V');
  EXPECT_EQ(HotKeyOf("No marker", '^'), std::nullopt);
  EXPECT_EQ(HotKeyOf("Ends^", '^'), std::nullopt);
}

TEST_F(MenuTest, TableLayout) {
  struct Case {
    int menu, titleColumn, frameLeft, innerRight, bottom;
  };
  // The frame's left edge is one column before the title, and the inner right edge leaves room for
  // the longest item plus three. Action's longest item, "Report to Screen" (16 characters), gives
  // inner columns 2-20. Seven items under the top frame row 2 fill rows 3-9, so the bottom frame
  // is row 10.
  const Case cases[] = {
      {1, 2, 1, 20, 10},   {2, 10, 9, 30, 8},   {3, 18, 17, 28, 6},
      {4, 26, 25, 48, 11}, {5, 37, 36, 55, 10},
  };
  ASSERT_EQ(table.menuCount(), 5);
  for (const Case& c : cases) {
    const PullDownLayout p = PullDownLayoutOf(table, c.menu);
    EXPECT_EQ(MenuTitleColumn(table, c.menu), c.titleColumn) << c.menu;
    EXPECT_EQ(p.left, c.frameLeft) << c.menu;
    EXPECT_EQ(p.right, c.innerRight) << c.menu;
    EXPECT_EQ(p.bottom, c.bottom) << c.menu;
  }
  // A menu far to the right keeps its pull-down off column 79 and beyond.
  MenuTable wide = table;
  // This is a copy, so the fixture table that the other checks use stays as it is.
  wide.menuTitles.push_back("^Last");
  wide.menuItems.push_back({"^A rather long item text of twenty-six"});
  // The item shows 37 characters, so the pull-down needs 40 inner columns; its right edge is held
  // at 78 and the left frame comes back to 78 - 40 = 38.
  const PullDownLayout p = PullDownLayoutOf(wide, 6);
  EXPECT_EQ(p.right, 78);
  EXPECT_EQ(p.left, 76 - 38);
}

TEST_F(MenuTest, BarIsDrawnWithTheFirstTitleSelected) {
  PaintPattern();
  Script({kEsc});
  // Esc straight away returns an empty choice, but the bar is already drawn: a blank in column 1,
  // the titles two blanks apart, and the right-hand text ending in column 80.
  EXPECT_EQ(RunBar(), MenuChoice{});
  EXPECT_EQ(ScreenRow(screen(), 1), " Action  Update  Search  UTilities  Configuration" +
                                        std::string(18, ' ') + "QuillBox 7.00");
  // Columns 1 and 8, around the selected "Action" in columns 2-7, stay plain; a selected title
  // shows no hot key.
  EXPECT_EQ(Attrs(1, 1, 8), "1770707070707017");
  EXPECT_EQ(Attrs(1, 10, 15), "1E1717171717");
  EXPECT_EQ(Attrs(1, 26, 28), "171E17");
  EXPECT_EQ(Attrs(1, 37, 38), "1E17");
  // The 13 characters at the right end, columns 68-80, are all drawn in the hot-key colour.
  EXPECT_EQ(Attrs(1, 67, 80), "17" + Repeat("1E", 13));
  EXPECT_FALSE(screen().cursor().visible);
}

TEST_F(MenuTest, Choices) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    MenuChoice want;
    int bells;
  };
  // Each case gives keys, the expected {menu, item} and a bell count. On the bar, Return, Down or
  // a title's hot key opens a pull-down, and unknown keys are ignored silently. Inside a
  // pull-down, an item's hot key returns at once, Left and Right open the neighbouring pull-down
  // on its first item, and unknown keys ring the bell. For "left from Action wraps", Left from
  // menu 1 opens menu 5 and z picks its fourth item.
  const Case cases[] = {
      {"return opens the first menu", {kRet, kRet}, {1, 1}, 0},
      {"down opens too", {kDown, kDown, kRet}, {1, 2}, 0},
      {"t opens UTilities", {Ch('t'), kRet}, {4, 1}, 0},
      {"T opens UTilities", {Ch('T'), kRet}, {4, 1}, 0},
      {"u opens Update", {Ch('u'), kRet}, {2, 1}, 0},
      {"left wraps to Configuration", {kLeft, kRet, kRet}, {5, 1}, 0},
      {"right wraps to Action", {kRight, kRight, kRight, kRight, kRight, kRet, kRet}, {1, 1}, 0},
      {"end and home", {kEnd, kDown, kRet}, {5, 1}, 0},
      {"home", {kEnd, kHome, kDown, kRet}, {1, 1}, 0},
      {"Alt+F4 is Left", {kAltF4, kRet, kRet}, {5, 1}, 0},
      {"Alt+F6 is Right", {kAltF6, kRet, kRet}, {2, 1}, 0},
      {"Alt+F9 is Down", {kAltF9, kRet}, {1, 1}, 0},
      {"unknown keys on the bar are ignored silently",
       {Ch('x'), Ch('1'), kUp, kRet, kRet},
       {1, 1},
       0},
      {"esc on the bar", {kRight, kEsc}, {0, 0}, 0},
      {"esc in a pull-down", {kRet, kDown, kEsc}, {0, 0}, 0},
      {"up wraps to the last item", {kRet, kUp, kRet}, {1, 7}, 0},
      {"down wraps to the first item",
       {kRet, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kRet},
       {1, 1},
       0},
      {"PgDn jumps to the last item", {kRet, kPgDn, kRet}, {1, 7}, 0},
      {"PgUp and Home to the first", {kRet, kPgDn, kPgUp, kRet}, {1, 1}, 0},
      {"Ctrl+End and Ctrl+Home in a pull-down",
       {kRet, kCtrlEnd, kUp, kCtrlHome, kDown, kRet},
       {1, 2},
       0},
      {"Ctrl+End in a pull-down", {kRet, kCtrlEnd, kRet}, {1, 7}, 0},
      {"End and Home", {Ch('s'), kEnd, kRet}, {3, 3}, 0},
      {"Alt+F1 is Up in a pull-down", {kRet, kAltF1, kRet}, {1, 7}, 0},
      {"hot key in a pull-down returns at once", {kRet, Ch('e')}, {1, 7}, 0},
      {"x in Action sounds the warning", {kRet, Ch('x'), Ch('e')}, {1, 7}, 1},
      {"other keys in a pull-down warn",
       {kRet, Extended(scan::kF1), Key{9, 15}, Ch('V')},
       {1, 1},
       2},
      {"right in a pull-down opens the next", {kRet, kRight, Ch('l')}, {2, 5}, 0},
      {"right from Configuration wraps", {Ch('c'), kRight, kRet}, {1, 1}, 0},
      {"left from Action wraps", {kRet, kLeft, Ch('z')}, {5, 4}, 0},
      {"Alt+F4 in a pull-down is Left", {kRet, kAltF4, kRet}, {5, 1}, 0},
      {"new pull-down starts on its first item", {kRet, kDown, kRight, kLeft, kRet}, {1, 1}, 0},
      {"hot key after moving the bar", {kRight, kRight, Ch('a'), Ch('v')}, {1, 1}, 0},
      {"hot key of UTilities items", {Ch('t'), Ch('v')}, {4, 8}, 0},
  };
  for (const Case& c : cases) {
    // A fresh terminal and console per case keep bells, queued keys and screen contents from
    // carrying over between cases.
    HeadlessTerminal t;
    Console console(t);
    for (Key k : c.keys) t.Press(k);
    EXPECT_EQ(MenuBar(console, table, kHotKeyMarker, kColors), c.want) << c.name;
    EXPECT_EQ(t.bells(), c.bells) << c.name;
    // No key left unread shows the bar stopped at the last scripted key, not earlier.
    EXPECT_EQ(t.pendingKeys(), 0u) << c.name;
  }
}

TEST_F(MenuTest, ActionPullDownPicture) {
  PaintPattern();
  const Screen before = screen();
  // Return opens Action and Down moves the bar to item 2; the next read finds no key and throws,
  // leaving the pull-down on screen.
  Script({kRet, kDown});
  EXPECT_THROW(RunBar(), ScriptExhausted);
  EXPECT_EQ(Text(2, 1, 21), "╒" + Repeat("═", 19) + "╕");
  EXPECT_EQ(Text(10, 1, 21), "╘" + Repeat("═", 19) + "╛");
  const char* items[] = {"View Data",
                         "Report to Print",
                         "Report to Screen",
                         "Report to File",
                         "Restore Files",
                         "DOS Shell",
                         "Exit"};
  for (int i = 0; i < 7; ++i) {
    const int row = 3 + i;
    // Each item row is "│ ", the item padded to 18 characters, then the right frame in column 21.
    EXPECT_EQ(Text(row, 1, 21), "│ " + std::string(items[i]) +
                                    std::string(18 - std::string_view(items[i]).size(), ' ') + "│");
  }
  // The bar covers columns 2-19, one short of the inner right edge.
  EXPECT_EQ(Attrs(4, 1, 21), "17" + Repeat("70", 18) + "1717");
  EXPECT_EQ(Attrs(3, 1, 21), "17171E" + Repeat("17", 18));  // "^View Data", no bar any more
  EXPECT_EQ(Attrs(6, 12, 14), "171E17");                    // "Report to ^File": F in column 13
  EXPECT_EQ(Attrs(5, 12, 13), "171E");                      // "Report to ^Screen": S in column 13
  // Shadow: columns 22-23 of rows 3-10 and row 11 from column 3 to 23.
  for (int r = 3; r <= 10; ++r) EXPECT_EQ(Attrs(r, 22, 23), "0808") << r;
  EXPECT_EQ(Attrs(11, 3, 23), Repeat("08", 21));
  // The two corners the shadow skips, above its right columns and left of its bottom row, keep the
  // painted pattern.
  EXPECT_EQ(screen().At(2, 22), before.At(2, 22));
  EXPECT_EQ(screen().At(11, 2), before.At(11, 2));
  // Under the shadow the old characters stay; only their attribute changes to 08.
  EXPECT_EQ(Text(11, 3, 23), ScreenText(before, 11, 3, 23));
}

TEST_F(MenuTest, EveryPullDownFrame) {
  struct Case {
    char hotKey;
    int frameLeft, frameRight, frameBottom;
    const char* firstItem;
  };
  // Opened by its hot key, each pull-down starts with the bar on its first item. The bar reaches
  // from one column past the left frame to two columns before the right frame, and the last inner
  // column keeps the plain colour, as in Action's picture.
  const Case cases[] = {
      {'a', 1, 21, 10, "View Data"},      {'u', 9, 31, 8, "Add/Update Disk(s)"},
      {'s', 17, 29, 6, "Filename"},       {'t', 25, 49, 11, "Compress Data"},
      {'c', 36, 56, 10, "Screen Colors"},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    t.Press(Ch(c.hotKey));
    EXPECT_THROW(MenuBar(console, table, kHotKeyMarker, kColors), ScriptExhausted);
    const Screen& s = console.screen();
    SCOPED_TRACE(c.hotKey);
    EXPECT_EQ(ScreenText(s, 2, c.frameLeft, c.frameLeft), "╒");
    EXPECT_EQ(ScreenText(s, 2, c.frameRight, c.frameRight), "╕");
    EXPECT_EQ(ScreenText(s, c.frameBottom, c.frameLeft, c.frameLeft), "╘");
    EXPECT_EQ(ScreenText(s, c.frameBottom, c.frameRight, c.frameRight), "╛");
    const int n = static_cast<int>(std::string_view(c.firstItem).size());
    // Item text starts two columns in from the left frame, after the frame and one blank.
    EXPECT_EQ(ScreenText(s, 3, c.frameLeft + 2, c.frameLeft + 1 + n), c.firstItem);
    EXPECT_EQ(s.At(3, c.frameLeft + 1).attr, 0x70);
    EXPECT_EQ(s.At(3, c.frameRight - 2).attr, 0x70);
    EXPECT_EQ(s.At(3, c.frameRight - 1).attr, 0x17);
  }
}

TEST_F(MenuTest, PullDownsPutBackTheCellsUnderThem) {
  PaintPattern();
  const Screen before = screen();
  // Return opens Action, three Rights reach UTilities and Left comes back to Search. Then x rings
  // the one bell and Esc closes everything.
  Script({kRet, kRight, kRight, kRight, kLeft, Ch('x'), kEsc});
  EXPECT_EQ(RunBar(), MenuChoice{});
  EXPECT_EQ(term.bells(), 1);
  for (int r = 2; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      EXPECT_EQ(screen().At(r, c), before.At(r, c)) << r << "," << c;
  // The title last open stays selected.
  EXPECT_EQ(Attrs(1, 18, 23), Repeat("70", 6));
  // Action, in columns 2-7, is back to plain colour, with its hot key A in 1E.
  EXPECT_EQ(Attrs(1, 2, 3), "1E17");

  // Moving from one pull-down to the next restores the first before drawing the second.
  PaintPattern();
  // Return opens Action and Left opens Configuration, whose frame starts at column 36; Action's
  // area, rows 2-11 up to column 30, must hold the pattern again.
  Script({kRet, kLeft});
  EXPECT_THROW(RunBar(), ScriptExhausted);
  for (int r = 2; r <= 11; ++r) EXPECT_EQ(Text(r, 1, 30), ScreenText(before, r, 1, 30)) << r;
  EXPECT_EQ(Text(2, 36, 36), "╒");

  // A chosen item closes its pull-down too; the chosen title stays selected.
  PaintPattern();
  // t opens UTilities, and Down then Return choose its second item; rows 2-12 from column 25 to 52
  // span its frame and shadow.
  Script({Ch('t'), kDown, kRet});
  EXPECT_EQ(RunBar(), (MenuChoice{4, 2}));
  for (int r = 2; r <= 12; ++r)
    for (int c = 25; c <= 52; ++c) EXPECT_EQ(screen().At(r, c), before.At(r, c)) << r << "," << c;
  // UTilities spans columns 26-34 and keeps the bar colour after its item is chosen.
  EXPECT_EQ(Attrs(1, 26, 34), Repeat("70", 9));
}

class ChooserTest : public MenuTest {
 protected:
  // B starts both "^Blue" and "^Brown", and "Blac^k" puts its marker mid-word, so the hot-key
  // cases can test both.
  std::vector<std::string> items = {"^Red", "^Green", "^Blue", "Blac^k", "^Brown"};
};

TEST_F(ChooserTest, Answers) {
  struct Case {
    const char* name;
    int start;
    std::vector<Key> keys;
    int result, selection, bells;
  };
  // ItemChooser draws the list from row 5 between columns 20 and 30. It returns the chosen item,
  // counted from 1, or 0 on Esc, and selection comes back as the last highlighted item even after
  // Esc. Left and Right ring the bell here, unlike in a pull-down, and a start of 9 with five
  // items is clamped to 5.
  const Case cases[] = {
      {"return takes the start item", 3, {kRet}, 3, 3, 0},
      {"down", 3, {kDown, kRet}, 4, 4, 0},
      {"down wraps", 5, {kDown, kRet}, 1, 1, 0},
      {"up wraps", 1, {kUp, kRet}, 5, 5, 0},
      {"PgDn and End go to the last", 1, {kPgDn, kRet}, 5, 5, 0},
      {"PgUp and Home go to the first", 4, {kPgUp, kRet}, 1, 1, 0},
      {"Home", 4, {kHome, kRet}, 1, 1, 0},
      {"End", 2, {kEnd, kRet}, 5, 5, 0},
      {"Ctrl+End goes to the last", 2, {kCtrlEnd, kRet}, 5, 5, 0},
      {"Ctrl+Home goes to the first", 4, {kCtrlHome, kRet}, 1, 1, 0},
      {"hot key returns at once", 1, {Ch('g')}, 2, 2, 0},
      {"shared hot key: the last item wins", 1, {Ch('b')}, 5, 5, 0},
      {"hot key after the marker in mid-word", 1, {Ch('K')}, 4, 4, 0},
      {"esc returns 0 and keeps the last highlight", 3, {kDown, kDown, kEsc}, 0, 5, 0},
      {"left and right warn in a chooser", 2, {kLeft, kRight, kRet}, 2, 2, 2},
      {"unknown letters, digits and controls warn",
       2,
       {Ch('x'), Ch('7'), Key{9, 15}, kRet},
       2,
       2,
       3},
      {"Alt+F9 reads as Down", 2, {kAltF9, kRet}, 3, 3, 0},
      {"a start outside the list starts on the nearest item", 9, {kRet}, 5, 5, 0},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    for (Key k : c.keys) t.Press(k);
    // selection is both the start item and, after the call, the item highlighted last.
    int selection = c.start;
    EXPECT_EQ(ItemChooser(console, items, selection, 20, 30, 5, kHotKeyMarker, kColors), c.result)
        << c.name;
    EXPECT_EQ(selection, c.selection) << c.name;
    EXPECT_EQ(t.bells(), c.bells) << c.name;
    EXPECT_EQ(t.pendingKeys(), 0u) << c.name;
  }
}

TEST_F(ChooserTest, StartsWithTheSelectionHighlighted) {
  PaintPattern();
  const Screen before = screen();
  int selection = 3;
  EXPECT_THROW(ItemChooser(con, items, selection, 20, 30, 5, kHotKeyMarker, kColors),
               ScriptExhausted);
  EXPECT_EQ(Text(5, 20, 22), "Red");
  // Items go one per row from row 5, so Blue, the third, is at row 7, with one blank on each side
  // inside the bar.
  EXPECT_EQ(Text(7, 19, 24), " Blue ");
  // d = 5 ("^Green" less its marker): the bar is 7 cells from column 19.
  EXPECT_EQ(Attrs(7, 19, 25), Repeat("70", 7));
  EXPECT_EQ(screen().At(7, 18), before.At(7, 18));
  EXPECT_EQ(screen().At(7, 26), before.At(7, 26));
  // The R of "^Red" and the k of "Blac^k" (its fifth character, in column 24) carry the hot-key
  // colour.
  EXPECT_EQ(Attrs(5, 20, 22), "1E1717");
  EXPECT_EQ(Attrs(8, 20, 24), "171717171E");
}

TEST_F(ChooserTest, RefusedPlacesDrawNothing) {
  struct Case {
    std::size_t count;
    int column, right, top;
  };
  // Each case spoils one thing: a list of 1 or 26 items, column 0, right edge 81, or top row 0 or
  // 25.
  const Case cases[] = {{1, 20, 30, 5}, {26, 20, 30, 5}, {5, 0, 30, 5},
                        {5, 20, 81, 5}, {5, 20, 30, 0},  {5, 20, 30, 25}};
  PaintPattern();
  const Screen before = screen();
  // One Return is queued; since it is still pending at the end, no refused call reads a key.
  term.Press(kRet);
  for (const Case& c : cases) {
    std::vector<std::string> list(c.count, "^Item");
    int selection = 1;
    EXPECT_EQ(ItemChooser(con, list, selection, c.column, c.right, c.top, kHotKeyMarker, kColors),
              0);
  }
  for (const Case& c : cases) {
    // Counts below 2 or above 25 are skipped here, so PullDown is checked only for the bad places.
    if (c.count < 2 || c.count > 25) continue;
    std::vector<std::string> list(c.count, "^Item");
    EXPECT_EQ(PullDown(con, list, c.column, c.right, c.top, kHotKeyMarker, kColors), 0);
  }
  // Empty differences mean neither routine changed a single cell.
  EXPECT_EQ(Differences(before, screen()), "");
  EXPECT_EQ(term.pendingKeys(), 1u);
}

}  // namespace
}  // namespace qb
