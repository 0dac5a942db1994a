/*
 * Checks the window primitives against a screen painted with a known pattern. WINDMAN draws a
 * framed, filled window with an optional title and shadow. Footprint gives the rectangle a window
 * covers, FillArea paints a rectangle, and GETSCRN/PUTSCRN save and restore one. Each test first
 * snapshots the painted screen, then draws and compares single cells or the whole screen against
 * the snapshot, so that any write outside the expected area shows up as a difference.
 */
#include "ui/window.h"

#include "ui_fixture.h"

namespace qb {
namespace {

using test::UiTest;

// The expected attribute strings below take the background from the high four bits and the
// foreground from the low four, so 14 on 1 gives 1E and the title foreground 15 gives 1F.
constexpr ColorPair kWin{14, 1};  // attribute 0x1E
constexpr int kTitleFg = 15;      // title attribute 0x1F

class WindowTest : public UiTest {};

// WINDMAN is given the inner rows 5-6 and columns 10-12, and the frame lands one cell outside
// them, in rows 4-7 and columns 9-13. Styles 1 to 5 each pick a border set, while 0, 6 and -1 all
// give a frame of spaces.
TEST_F(WindowTest, BorderStyles) {
  struct Case {
    int style;
    const char *top, *middle, *bottom;
  };
  const Case cases[] = {
      {1, "┌───┐", "│   │", "└───┘"}, {2, "╔═══╗", "║   ║", "╚═══╝"},
      {3, "╓───╖", "║   ║", "╙───╜"}, {4, "╒═══╕", "│   │", "╘═══╛"},
      {5, "▄▄▄▄▄", "▌   ▐", "▀▀▀▀▀"}, {0, "     ", "     ", "     "},
      {6, "     ", "     ", "     "}, {-1, "     ", "     ", "     "},
  };
  for (const Case& c : cases) {
    // Repainting on each pass makes every case start from the same screen, so a cell left over
    // from the previous style cannot pass by chance.
    PaintPattern();
    const Screen before = screen();
    WINDMAN(screen(), 5, 10, 6, 12, c.style, kWin, kNoShadow, kTitleFg, "");
    SCOPED_TRACE(c.style);
    EXPECT_EQ(Text(4, 9, 13), c.top);
    EXPECT_EQ(Text(5, 9, 13), c.middle);
    EXPECT_EQ(Text(6, 9, 13), c.middle);
    EXPECT_EQ(Text(7, 9, 13), c.bottom);
    // Even a blank frame covers its cells in the window colours.
    for (int r = 4; r <= 7; ++r) EXPECT_EQ(Attrs(r, 9, 13), "1E1E1E1E1E") << r;
    // Nothing outside the frame is touched.
    EXPECT_EQ(screen().At(4, 8), before.At(4, 8));
    // The cells just below and just right of the frame, where an off-by-one in the frame's size
    // would write.
    EXPECT_EQ(screen().At(8, 9), before.At(8, 9));
    EXPECT_EQ(screen().At(5, 14), before.At(5, 14));
  }
}

// With left 10 the inner width W is right - 9, so right 17 gives W = 8. The title sits in brackets
// after the corner and may use W - 2 characters: "[ABCDEF]" fills exactly the eight inner columns.
TEST_F(WindowTest, TitlesAreCutToTheTopBorder) {
  struct Case {
    int right;
    const char* title;
    int style;
    const char* top;
  };
  const Case cases[] = {
      {17, "ABCDEF", 4, "╒[ABCDEF]╕"},      // W = 8: exactly W - 2 characters
      {17, "ABCDEFGHIJ", 4, "╒[ABCDEF]╕"},  // longer titles are cut, not wrapped
      {17, "AB", 4, "╒[AB]════╕"},
      {17, "", 4, "╒════════╕"},     // no title: unbroken border
      {10, "Title", 4, "╒═╕"},       // W = 1: no room for a title
      {11, "Title", 4, "╒[]╕"},      // W = 2: brackets only
      {17, "Msg", 0, " [Msg]    "},  // blank frame still shows the title
  };
  for (const Case& c : cases) {
    PaintPattern();
    WINDMAN(screen(), 5, 10, 6, c.right, c.style, kWin, kNoShadow, kTitleFg, c.title);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Text(4, 9, c.right + 1), c.top);
  }
  // The title is in the title foreground, the brackets in the window colours.
  WINDMAN(screen(), 5, 10, 6, 17, 4, kWin, kNoShadow, kTitleFg, "ABCDEF");
  // Columns 9-18 of row 4: the corner and '[' are 1E, the six title letters 1F, then ']' and the
  // corner are 1E again.
  EXPECT_EQ(Attrs(4, 9, 18), "1E1E1F1F1F1F1F1F1E1E");
}

// With inner rows 5-7 and columns 10-20, the frame covers rows 4-8 and columns 9-21. The side
// shadow is columns 22-23 in rows 5-8, and the shadow below is row 9 in columns 11-23. Shadow
// cells keep their character and take kShadowAttribute.
TEST_F(WindowTest, LowerRightShadowDarkensOnlyItsCells) {
  PaintPattern();
  const Screen before = screen();
  const int t = 5, l = 10, b = 7, r = 20;
  WINDMAN(screen(), t, l, b, r, 4, kWin, kShadowLowerRight, kTitleFg, "Shadow");
  const Screen once = screen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // Frame cells are left unchecked here because the window itself overwrites them.
      const bool frame = row >= t - 1 && row <= b + 1 && col >= l - 1 && col <= r + 1;
      const bool side = col >= r + 2 && col <= r + 3 && row >= t && row <= b + 1;
      const bool under = row == b + 2 && col >= l + 1 && col <= r + 3;
      const Cell cell = screen().At(row, col);
      if (side || under) {
        EXPECT_EQ(cell.ch, before.At(row, col).ch) << row << "," << col;
        EXPECT_EQ(cell.attr, kShadowAttribute) << row << "," << col;
      } else if (!frame) {
        EXPECT_EQ(cell, before.At(row, col)) << row << "," << col;
      }
    }
  }
  // Drawing the same window a second time must leave every cell as it was after the first draw.
  WINDMAN(screen(), t, l, b, r, 4, kWin, kShadowLowerRight, kTitleFg, "Shadow");
  EXPECT_EQ(Differences(once, screen()), "");
}

// For the message box with inner rows 16-18 and columns 38-76, the frame is 15-19 by 37-77. A
// lower-right shadow adds two columns and one row, giving 15,37,20,79.
TEST_F(WindowTest, FootprintErasureAndRestore) {
  struct Case {
    int shadow;
    Rect footprint;
  };
  for (const Case& c :
       {Case{kShadowLowerRight, {15, 37, 20, 79}}, Case{kNoShadow, {15, 37, 19, 77}}}) {
    // The message box of the main screen: inner rows 16-18, columns 38-76.
    EXPECT_EQ(Footprint(16, 38, 18, 76, c.shadow), c.footprint);
    const ColorPair pattern{15, 3};
    FillArea(screen(), 1, 1, 25, 80, 178, pattern);
    const Screen background = screen();
    WINDMAN(screen(), 16, 38, 18, 76, 4, kWin, c.shadow, kTitleFg, "Message");
    const Rect f = c.footprint;
    // Repainting just the footprint with the background restores the whole screen only if the
    // window wrote nothing outside its footprint.
    FillArea(screen(), f.top, f.left, f.bottom, f.right, 178, pattern);
    EXPECT_EQ(Differences(background, screen()), "") << c.shadow;
  }

  // Restoring puts back whatever was there, other windows included.
  PaintPattern();
  WINDMAN(screen(), 5, 5, 10, 30, 2, ColorPair{0, 7}, kShadowLowerRight, 0, "Under");
  const Screen before = screen();
  const Rect f = Footprint(8, 20, 14, 50, kShadowLowerRight);
  CellBuffer saved;
  // GETSCRN copies the footprint into saved, one element per cell, which the size check against
  // CountCells confirms.
  GETSCRN(screen(), saved, f.top, f.left, f.bottom, f.right);
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(CountCells(f.top, f.left, f.bottom, f.right)));
  WINDMAN(screen(), 8, 20, 14, 50, 4, kWin, kShadowLowerRight, kTitleFg, "Over");
  EXPECT_NE(Differences(before, screen()), "");
  // PUTSCRN writes the saved cells back over the covering window, and the screen matches the
  // snapshot taken with the lower window in place.
  PUTSCRN(screen(), saved, f.top, f.left, f.bottom, f.right);
  EXPECT_EQ(Differences(before, screen()), "");
}

TEST_F(WindowTest, FillAreaPaintsTheRectangleOnly) {
  PaintPattern();
  const Screen before = screen();
  // Rows 3-5 and columns 4-9 take character 176, which the checks read as ░, in attribute 07. The
  // neighbouring cells on the left, right and below keep the pattern.
  FillArea(screen(), 3, 4, 5, 9, 176, ColorPair{7, 0});
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(Text(r, 4, 9), "░░░░░░");
    EXPECT_EQ(Attrs(r, 4, 9), "070707070707");
  }
  EXPECT_EQ(screen().At(3, 3), before.At(3, 3));
  EXPECT_EQ(screen().At(3, 10), before.At(3, 10));
  EXPECT_EQ(screen().At(6, 4), before.At(6, 4));
}

// The inner rows 5-6 put the shadow below in row 8, columns 72-82. Only columns 72-80 exist, so
// nine cells show the shadow attribute. A cell past column 80 written on regardless would land at
// column 1 or 2 of the next row, which the column-1 checks of rows 4-9 would catch.
TEST_F(WindowTest, CellsBeyondTheRightEdgeDoNotSpillIntoTheNextRow) {
  PaintPattern();
  const Screen before = screen();
  // Frame in columns 70-80, shadow columns 81-82 would fall off the screen.
  WINDMAN(screen(), 5, 71, 6, 79, 4, kWin, kShadowLowerRight, kTitleFg, "Edge");
  EXPECT_EQ(Text(4, 70, 80), "╒[Edge]═══╕");
  for (int r = 4; r <= 9; ++r) EXPECT_EQ(screen().At(r, 1), before.At(r, 1)) << r;
  EXPECT_EQ(Attrs(8, 72, 80), "080808080808080808");
}

}  // namespace
}  // namespace qb
