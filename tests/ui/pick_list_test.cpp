/*
 * Exercises PickList, which lays items out column by column inside a framed window and moves a
 * highlighted cursor cell with keys. It returns an item number, a count of marks, or 0 on Esc.
 * Items may be strings or rows of a ReportTable, and a PickMarks vector, sized to the list, holds
 * -1 for a marked item and 0 otherwise. The mode selects single choice, marking, or putting the
 * screen back on return. PickListTest queues keys on the fixture terminal, while the case loops
 * use a fresh terminal each so bells and pending keys can be counted.
 */
#include "ui/pick_list.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/test_keys.h"
#include "ui/window.h"
#include "ui_fixture.h"

namespace qb {
namespace {

using test::UiTest;

// The Attrs strings write these as 4F for plain cells and 2E for the cursor and marked cells.
constexpr ColorPair kNormal{15, 4};     // 0x4F
constexpr ColorPair kHighlight{14, 2};  // 0x2E

using namespace test::keys;

// Names run from I01 to the count, zero-padded to two digits, so every item is three characters.
std::vector<std::string> Items(int count) {
  std::vector<std::string> items;
  for (int k = 1; k <= count; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "I%02d", k);
    items.emplace_back(name);
  }
  return items;
}

struct Place {
  int left, right, top, bottom;
};
// Place lists the edges as left, right, top, bottom; the designated Rect fields keep them from
// being mixed up.
Rect AsRect(const Place& p) {
  return {.top = p.top, .left = p.left, .bottom = p.bottom, .right = p.right};
}
// 30 items of 3 characters (cells of 5) in 14 rows: 3 list columns, 5 visible.
constexpr Place kWide{4, 29, 4, 17};
// The same items in 4 rows and 2 visible columns: 8 list columns.
constexpr Place kNarrow{4, 10, 4, 7};

class PickListTest : public UiTest {
 protected:
  // Run queues the keys, then calls PickList on the fixture's items and marks with the standard
  // colours and border and the title "Items".
  int Run(int mode, int& selection, const Place& p, const std::vector<Key>& keys,
          int shadow = kShadowLowerRight) {
    for (Key k : keys) term.Press(k);
    return PickList(con, mode, selection, items,
                    {AsRect(p), kNormal, kHighlight, kBorderStandard, shadow, "Items"}, marks);
  }
  std::vector<std::string> items = Items(30);
  PickMarks marks;
};

TEST_F(PickListTest, ThirtyItemsInFourteenRows) {
  PaintPattern();
  const Screen before = screen();
  int selection = 1;
  EXPECT_THROW(Run(kPickSingle, selection, kWide, {}), ScriptExhausted);
  // Window around columns 3-31: frame columns 2-32, rows 3-18.
  EXPECT_EQ(Text(3, 2, 32), "╒[Items]" + Repeat("═", 22) + "╕");
  // Items run down the columns: I01-I14 fill the first list column, I15-I28 the second, and
  // I29-I30 start the third.
  EXPECT_EQ(Text(4, 2, 32), "│ I01  I15  I29" + std::string(15, ' ') + "│");
  EXPECT_EQ(Text(5, 2, 32), "│ I02  I16  I30" + std::string(15, ' ') + "│");
  EXPECT_EQ(Text(6, 2, 32), "│ I03  I17" + std::string(20, ' ') + "│");
  EXPECT_EQ(Text(17, 2, 32), "│ I14  I28" + std::string(20, ' ') + "│");
  EXPECT_EQ(Text(18, 2, 32), "╘" + Repeat("═", 29) + "╛");
  // Column 2 is the frame; the cursor cell covers columns 3-7, the three characters with a blank
  // on each side.
  EXPECT_EQ(Attrs(4, 2, 9), "4F2E2E2E2E2E4F4F");  // the cursor cell on item 1
  // The shadow runs along row 19 from column 4 to column 34 and leaves column 3 alone.
  EXPECT_EQ(Attrs(19, 4, 34), Repeat("08", 31));
  EXPECT_EQ(screen().At(19, 3), before.At(19, 3));
}

TEST_F(PickListTest, SingleChoiceMoves) {
  struct Case {
    const char* name;
    Place place;
    int start;
    std::vector<Key> keys;
    int result, bells;
  };
  // In kWide all three list columns are in view, so PgDn has nowhere to go. In kNarrow (4 rows, 2
  // visible columns), Right past the second visible column scrolls, and PgDn moves two columns at
  // a time: 1 to 9, then 17, then 25, the top of the last column. Up and Down wrap within a
  // column. Right into a column too short for the cursor's row lands on that column's last item:
  // from 14, Right goes to 28, then to 30.
  const Case cases[] = {
      {"enter on the start", kWide, 1, {kRet}, 1, 0},
      {"space chooses in single mode", kWide, 1, {kDown, kSpace}, 2, 0},
      {"end moves up to the last item", kWide, 1, {kEnd, kRet}, 30, 0},
      {"down on the last item goes to the top of its column", kWide, 1, {kEnd, kDown, kRet}, 29, 0},
      {"up from the top lands on the last item", kWide, 1, {kEnd, kDown, kUp, kRet}, 30, 0},
      {"up from the top row goes to the bottom row", kWide, 1, {kUp, kRet}, 14, 0},
      {"down from the bottom row goes to the top row", kWide, 1, {kUp, kDown, kRet}, 1, 0},
      {"right stops at the last list column",
       kWide,
       1,
       {kRight, kRight, kRight, kRight, kRet},
       29,
       0},
      {"right into a short column moves up", kWide, 1, {kUp, kRight, kRight, kRet}, 30, 0},
      {"left at the first column stays", kWide, 1, {kDown, kLeft, kRet}, 2, 0},
      {"home", kWide, 1, {kEnd, kHome, kRet}, 1, 0},
      {"PgDn without more columns does nothing", kWide, 1, {kDown, kPgDn, kRet}, 2, 0},
      {"PgUp goes to the top of the first column", kWide, 1, {kEnd, kPgUp, kRet}, 1, 0},
      {"esc", kWide, 1, {kDown, kEsc}, 0, 0},
      {"other keys warn", kWide, 1, {Ch('x'), Extended(scan::kF1), Key{9, 15}, kDown, kRet}, 2, 3},
      {"right scrolls at the last visible column", kNarrow, 1, {kRight, kRight, kRet}, 9, 0},
      {"PgDn by a screenful", kNarrow, 1, {kPgDn, kRet}, 9, 0},
      {"PgDn twice", kNarrow, 1, {kPgDn, kPgDn, kRet}, 17, 0},
      {"PgDn up to the last column", kNarrow, 1, {kPgDn, kPgDn, kPgDn, kRet}, 25, 0},
      {"PgDn at the end does nothing",
       kNarrow,
       1,
       {kPgDn, kPgDn, kPgDn, kDown, kPgDn, kRet},
       26,
       0},
      {"end in a scrolled view", kNarrow, 1, {kPgDn, kPgDn, kPgDn, kEnd, kRet}, 30, 0},
      {"right with the last column in view",
       kNarrow,
       1,
       {kPgDn, kPgDn, kPgDn, kRight, kRight, kRet},
       29,
       0},
      {"PgUp by a screenful", kNarrow, 1, {kPgDn, kPgDn, kPgDn, kPgUp, kRet}, 17, 0},
      {"left scrolls at the first visible column", kNarrow, 1, {kPgDn, kDown, kLeft, kRet}, 6, 0},
      {"home keeps the view", kNarrow, 1, {kPgDn, kRight, kDown, kHome, kRet}, 9, 0},
      {"a start in a later column shows that column first", kNarrow, 6, {kRet}, 6, 0},
      {"a start in a later column, then left", kNarrow, 6, {kLeft, kRet}, 2, 0},
      {"a start outside the list", kNarrow, 0, {kRet}, 1, 0},
      // The view starts on the last list column; the next visible one is empty.
      {"end with an empty visible column", kNarrow, 29, {kEnd, kRet}, 30, 0},
      {"right towards an empty visible column", kNarrow, 29, {kRight, kRet}, 29, 0},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    for (Key k : c.keys) t.Press(k);
    std::vector<std::string> list = Items(30);
    PickMarks m;
    int selection = c.start;
    const Place& p = c.place;
    EXPECT_EQ(PickList(console, kPickSingle, selection, list,
                       {AsRect(p), kNormal, kHighlight, kBorderStandard, kShadowLowerRight, ""}, m),
              c.result)
        << c.name;
    // In single mode selection follows the choice; after Esc it is still the start, so moves made
    // before Esc are dropped.
    EXPECT_EQ(selection, c.result == 0 ? c.start : c.result) << c.name;
    EXPECT_EQ(t.bells(), c.bells) << c.name;
    EXPECT_EQ(t.pendingKeys(), 0u) << c.name;
  }
}

// Long lists: Ctrl+Home and Ctrl+End reach the ends at once, and a letter
// or digit the next item that starts with it, in either list mode.
TEST_F(PickListTest, CtrlHomeCtrlEndAndFirstCharactersReachAnyItem) {
  // Items that start with blanks, digits and either case; two start with
  // "d", three with "a".
  const std::vector<std::string> names = {"  apple", "Banana", "avocado", "7up",  "date",
                                          "Apricot", "cherry", " Dill",   "fig",  "grape",
                                          "kiwi",    "lemon",  "mango",   "nut",  "olive",
                                          "pear",    "quince", "rhubarb", "sloe", "tomato"};
  struct Case {
    const char* name;
    int mode;
    int start;
    std::vector<Key> keys;
    int result, bells;
    std::vector<int> marked;
  };
  // A letter searches from the item after the cursor, skips leading blanks, ignores case and
  // wraps: three a's from item 1 go to 3, then 6, then 1. Banana is the only item starting with b,
  // so b on Banana stays there. In marking mode Space marks, and the final Return gives the number
  // of marks, here 3.
  const Case cases[] = {
      {"ctrl+end goes to the last item", kPickSingle, 1, {kCtrlEnd, kRet}, 20, 0, {}},
      {"ctrl+home goes to the first", kPickSingle, 9, {kCtrlHome, kRet}, 1, 0, {}},
      {"ctrl+end then ctrl+home", kPickSingle, 1, {kCtrlEnd, kCtrlHome, kRet}, 1, 0, {}},
      {"a letter, either case, past leading blanks", kPickSingle, 1, {Ch('D'), kRet}, 5, 0, {}},
      {"the same letter again goes on", kPickSingle, 1, {Ch('d'), Ch('d'), kRet}, 8, 0, {}},
      {"after the last one it goes round",
       kPickSingle,
       1,
       {Ch('a'), Ch('a'), Ch('a'), kRet},
       1,
       0,
       {}},
      {"from the cursor on, not from the top", kPickSingle, 4, {Ch('a'), kRet}, 6, 0, {}},
      {"a digit", kPickSingle, 1, {Ch('7'), kRet}, 4, 0, {}},
      {"the only item of its letter under the cursor stays",
       kPickSingle,
       2,
       {Ch('b'), kRet},
       2,
       0,
       {}},
      {"a character no item starts with warns", kPickSingle, 1, {Ch('z'), Ch('!'), kRet}, 1, 2, {}},
      {"in marking mode the cursor moves to mark",
       kPickMarks,
       1,
       {Ch('t'), kSpace, kCtrlHome, kSpace, Ch('k'), kSpace, kRet},
       3,
       0,
       {20, 1, 11}},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    for (Key k : c.keys) t.Press(k);
    std::vector<std::string> list = names;
    PickMarks m;
    int selection = c.start;
    EXPECT_EQ(
        PickList(console, c.mode, selection, list,
                 {AsRect(kNarrow), kNormal, kHighlight, kBorderStandard, kShadowLowerRight, ""}, m),
        c.result)
        << c.name;
    EXPECT_EQ(t.bells(), c.bells) << c.name;
    EXPECT_EQ(t.pendingKeys(), 0u) << c.name;
    for (int k = 1; k <= 20; ++k) {
      const bool want = std::find(c.marked.begin(), c.marked.end(), k) != c.marked.end();
      EXPECT_EQ(m[static_cast<std::size_t>(k - 1)], want ? -1 : 0) << c.name << " item " << k;
    }
  }
}

TEST_F(PickListTest, AFarMoveScrollsTheViewToShowTheCursor) {
  int selection = 1;
  // Thirty items in 4 rows, 2 columns in view: Ctrl+End shows the last two
  // list columns, the cursor on I30 in the second.
  EXPECT_THROW(Run(kPickSingle, selection, kNarrow, {kCtrlEnd}), ScriptExhausted);
  EXPECT_EQ(Text(4, 3, 12), " I25  I29 ");
  EXPECT_EQ(Text(5, 3, 12), " I26  I30 ");
  EXPECT_EQ(Text(6, 3, 12), " I27      ");
  // The cursor on I30 sits in row 5 of the second visible column, columns 8-12.
  EXPECT_EQ(Attrs(5, 8, 12), Repeat("2E", 5));
  // "I" from I30 goes round to I01: the view goes back to the first columns.
  EXPECT_THROW(Run(kPickSingle, selection, kNarrow, {kCtrlEnd, Ch('i')}), ScriptExhausted);
  EXPECT_EQ(Text(4, 3, 12), " I01  I05 ");
  EXPECT_EQ(Attrs(4, 3, 7), Repeat("2E", 5));
  // Moving off I30 redraws it plain.
  EXPECT_EQ(Attrs(5, 8, 12), Repeat("4F", 5));
}

TEST_F(PickListTest, ScrolledViewsShowNoLeftovers) {
  int selection = 1;
  // After three screenfuls the view holds list columns 7 and 8; column 8 has
  // two items, and the rows below them must not show column 6 any more.
  EXPECT_THROW(Run(kPickSingle, selection, kNarrow, {kPgDn, kPgDn, kPgDn}), ScriptExhausted);
  EXPECT_EQ(Text(4, 3, 12), " I25  I29 ");
  EXPECT_EQ(Text(5, 3, 12), " I26  I30 ");
  EXPECT_EQ(Text(6, 3, 12), " I27      ");
  EXPECT_EQ(Text(7, 3, 12), " I28      ");
  // The blank cell below I30 is drawn in the plain colour, not the cursor's.
  EXPECT_EQ(Attrs(6, 8, 12), Repeat("4F", 5));
  // Scrolling back by one column.
  EXPECT_THROW(Run(kPickSingle, selection, kNarrow, {kPgDn, kPgDn, kPgDn, kLeft}), ScriptExhausted);
  EXPECT_EQ(Text(4, 3, 12), " I21  I25 ");
  EXPECT_EQ(Attrs(4, 3, 7), Repeat("2E", 5));
  EXPECT_EQ(Attrs(4, 8, 12), Repeat("4F", 5));
}

TEST_F(PickListTest, Marking) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int result;
    std::vector<int> marked;
  };
  // Space marks or unmarks the cursor's item and moves the cursor down, or to the column's top
  // from its last item. Return gives the number of marked items, for example 3 for {1, 2, 4}.
  const Case cases[] = {
      {"mark then unmark", {kSpace, kUp, kSpace, kRet}, 0, {}},
      {"two marks", {kSpace, kSpace, kDown, kSpace, kRet}, 3, {1, 2, 4}},
      {"space on the last item of a column goes to its top",
       {kUp, kSpace, kSpace, kRet},
       2,
       {4, 1}},
      {"space on the last item of the list",
       {kEnd, kPgDn, kPgDn, kPgDn, kEnd, kSpace, kSpace, kRet},
       2,
       {29, 30}},
      {"esc returns 0 and keeps the marks", {kSpace, kSpace, kEsc}, 0, {1, 2}},
  };
  for (const Case& c : cases) {
    HeadlessTerminal t;
    Console console(t);
    for (Key k : c.keys) t.Press(k);
    std::vector<std::string> list = Items(30);
    PickMarks m(40, -1);  // reset on entry
    int selection = 1;
    EXPECT_EQ(
        PickList(console, kPickMarks, selection, list,
                 {AsRect(kNarrow), kNormal, kHighlight, kBorderStandard, kShadowLowerRight, ""}, m),
        c.result)
        << c.name;
    // In marking mode the cursor moves never reach selection, which keeps its start.
    EXPECT_EQ(selection, 1) << c.name;
    ASSERT_EQ(m.size(), 30u) << c.name;
    for (int k = 1; k <= 30; ++k) {
      const bool want = std::find(c.marked.begin(), c.marked.end(), k) != c.marked.end();
      EXPECT_EQ(m[static_cast<std::size_t>(k - 1)], want ? -1 : 0) << c.name << " item " << k;
    }
  }
}

TEST_F(PickListTest, MarkedCellsShowBetweenArrows) {
  int selection = 1;
  // Mark item 4 (the cursor goes to item 1), then mark item 1 and come back to it.
  EXPECT_THROW(Run(kPickMarks, selection, kNarrow, {kUp, kSpace, kSpace, kUp}), ScriptExhausted);
  // A marked cell swaps its blanks for arrows and takes the cursor colour even when the cursor is
  // elsewhere.
  EXPECT_EQ(Text(7, 3, 7), "◄I04►");
  EXPECT_EQ(Attrs(7, 3, 7), Repeat("2E", 5));
  EXPECT_EQ(Text(4, 3, 7), "◄I01►");  // under the cursor, the same picture
  EXPECT_EQ(Attrs(4, 3, 7), Repeat("2E", 5));
  EXPECT_EQ(Text(5, 3, 7), " I02 ");
  EXPECT_EQ(Attrs(5, 3, 7), Repeat("4F", 5));
  // Unmarking draws the cell plain again.
  EXPECT_THROW(Run(kPickMarks, selection, kNarrow, {kSpace, kUp, kSpace, kDown}), ScriptExhausted);
  EXPECT_EQ(Text(4, 3, 7), " I01 ");
  EXPECT_EQ(Attrs(4, 3, 7), Repeat("4F", 5));
  EXPECT_EQ(Attrs(6, 3, 7), Repeat("2E", 5));
}

TEST_F(PickListTest, ClosingModes) {
  PaintPattern();
  const Screen before = screen();
  int selection = 1;
  // In kPickRestore every cell is put back both on Return and on Esc, and Esc leaves selection at
  // 16 from the first call.
  EXPECT_EQ(Run(kPickRestore, selection, kWide, {kDown, kRight, kRet}), 16);
  EXPECT_EQ(Differences(before, screen()), "");
  EXPECT_EQ(Run(kPickRestore, selection, kNarrow, {kPgDn, kEsc}), 0);
  EXPECT_EQ(Differences(before, screen()), "");
  EXPECT_EQ(selection, 16);

  // Mode -1 leaves the window with its last picture.
  selection = 1;
  // In kWide, Down goes to I02 and Right to I16, row 5 of the second list column, columns 8-12.
  EXPECT_EQ(Run(kPickSingle, selection, kWide, {kDown, kRight, kRet}), 16);
  EXPECT_EQ(Text(3, 2, 9), "╒[Items]");
  EXPECT_EQ(Text(5, 8, 12), " I16 ");
  EXPECT_EQ(Attrs(5, 8, 12), Repeat("2E", 5));
}

TEST_F(PickListTest, TextItemsArePaddedInPlace) {
  std::vector<std::string> list = {"A", "BBBB", "", "CC"};
  int selection = 1;
  term.Press(kRet);
  EXPECT_EQ(PickList(con, kPickSingle, selection, list,
                     {{.top = 5, .left = 10, .bottom = 6, .right = 20},
                      kNormal,
                      kHighlight,
                      kBorderStandard,
                      kShadowLowerRight,
                      ""},
                     marks),
            1);
  // Items are padded in the caller's vector to the longest length, 4 characters, the empty one
  // included.
  EXPECT_EQ(list, (std::vector<std::string>{"A   ", "BBBB", "    ", "CC  "}));
  // Cells of 6 in a window 14 wide: two columns.
  EXPECT_EQ(Text(5, 9, 14), " A    ");
  // Filling 2 rows per column, the blank item sits at row 5 of the second column, with CC below
  // it.
  EXPECT_EQ(Text(5, 15, 20), "      ");
  EXPECT_EQ(Text(6, 15, 20), " CC   ");
}

// The 24-character cell of row k: a file name and a disk name.
std::string TableCell(int k) {
  // The text is 19 characters, and padding to kReportCellSize fills the rest with blanks; the disk
  // number cycles with k % 7.
  char text[32];
  std::snprintf(text, sizeof text, "FILE%04d.TXT DISK%02d", k, k % 7);
  std::string cell = text;
  cell.resize(kReportCellSize, ' ');
  return cell;
}

TEST_F(PickListTest, ReportTableRowsAcrossTheScreen) {
  // The table has forty rows, but only the first 33 go to the marking call.
  ReportTable table(40);
  for (int k = 1; k <= 40; ++k) SetReportCell(table[static_cast<std::size_t>(k - 1)], TableCell(k));
  table[0][24] = 'x';  // bytes after the cell are never shown
  PaintPattern();
  const Screen before = screen();
  const std::string title =
      "Filename     Disk         Filename     Disk         Filename     Disk    ";
  // Down goes to row 2, Space marks it and moves to 3, Right goes to 18, and Space marks 18 and
  // moves to 19, where the cursor stays.
  for (Key k : {kDown, kSpace, kRight, kSpace}) term.Press(k);
  int selection = 1;
  EXPECT_THROW(PickList(con, kPickMarks, selection, std::span<const ReportRow>(table).first(33),
                        {{.top = 4, .left = 3, .bottom = 18, .right = 77},
                         kNormal,
                         kHighlight,
                         kBorderStandard,
                         kNoShadow,
                         title},
                        marks),
               ScriptExhausted);
  auto cell = [](int k, const char* open, const char* close) {
    return std::string(open) + std::string(TableCell(k)) + close;
  };
  // With left 3 and right 77, the frame lands in columns 1 and 80, and the bracketed title is
  // followed by 76 less its length in ═.
  EXPECT_EQ(Text(3, 1, 80),
            "╒[" + title + "]" + Repeat("═", 76 - static_cast<int>(title.size())) + "╕");
  // Rows 4-18 hold items 1-15 in the first column, 16-30 in the second and 31-33 in the third;
  // each cell is 24 characters with a blank or an arrow on each side.
  EXPECT_EQ(Text(4, 1, 80),
            "│" + cell(1, " ", " ") + cell(16, " ", " ") + cell(31, " ", " ") + "│");
  EXPECT_EQ(Text(5, 1, 27), "│" + cell(2, "◄", "►"));
  EXPECT_EQ(Text(6, 28, 53), cell(18, "◄", "►"));
  EXPECT_EQ(Text(6, 54, 80), cell(33, " ", " ") + "│");
  EXPECT_EQ(Text(7, 28, 53), cell(19, " ", " "));
  EXPECT_EQ(Attrs(7, 28, 53), Repeat("2E", 26));  // the cursor
  EXPECT_EQ(Text(7, 54, 80), std::string(26, ' ') + "│");
  for (int r = 4; r <= 18; ++r) {
    EXPECT_EQ(Text(r, 1, 1), "│") << r;
    EXPECT_EQ(Text(r, 80, 80), "│") << r;
  }
  EXPECT_EQ(Text(19, 1, 1), "╘");
  // With kNoShadow, row 20, just under the bottom frame, keeps the pattern.
  for (int c = 1; c <= kScreenColumns; ++c) EXPECT_EQ(screen().At(20, c), before.At(20, c)) << c;

  // In mode -2 the same list, its saved area clipped at the screen edge, puts
  // everything back.
  const Screen under = screen();
  // From item 1, Down goes to 2. PgDn then does nothing, because the 40 rows fill three columns
  // that are all in view, so Return gives 2.
  for (Key k : {kDown, kPgDn, kRet}) term.Press(k);
  EXPECT_EQ(PickList(con, kPickRestore, selection, table,
                     {{.top = 4, .left = 3, .bottom = 18, .right = 77},
                      kNormal,
                      kHighlight,
                      kBorderStandard,
                      kNoShadow,
                      title},
                     marks),
            2);
  EXPECT_EQ(Differences(under, screen()), "");
}

TEST_F(PickListTest, RefusedPlacesShowNothing) {
  struct Case {
    int count;
    Place place;
  };
  // The refused places are an empty list, left 0, right 81, top 0, bottom 25, and a top below the
  // bottom.
  const Case cases[] = {{0, {4, 29, 4, 17}}, {5, {0, 29, 4, 17}}, {5, {4, 81, 4, 17}},
                        {5, {4, 29, 0, 17}}, {5, {4, 29, 4, 25}}, {5, {4, 29, 9, 8}}};
  PaintPattern();
  const Screen before = screen();
  term.Press(kRet);
  for (const Case& c : cases) {
    std::vector<std::string> list = Items(c.count);
    PickMarks m;
    int selection = 1;
    EXPECT_EQ(
        PickList(con, kPickSingle, selection, list,
                 {AsRect(c.place), kNormal, kHighlight, kBorderStandard, kShadowLowerRight, ""}, m),
        0);
  }
  EXPECT_EQ(Differences(before, screen()), "");
  // The single Return is still pending, so no refused call read a key.
  EXPECT_EQ(term.pendingKeys(), 1u);
}

}  // namespace
}  // namespace qb
