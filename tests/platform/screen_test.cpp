/*
 * Exercises the text screen helpers: attribute arithmetic, writing, saving and restoring
 * rectangles, painting attributes, character class search, damage tracking and printing at the
 * cursor. Rows and columns count from 1 on a 25 by 80 grid.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include "support/headless_terminal.h"

namespace qb {
namespace {

TEST(MakeAttributeTest, ColourArithmetic) {
  struct Case {
    int fg, bg, attr;
  };
  // 23 is 16 + 7 and gives 128 + 7 = 135; 47 lacks the 16 bit, so only its low four bits, 15,
  // remain; background 9 gives (9 & 7) << 4 = 16 plus 128 for its 8 bit, so 7 on 9 is 151.
  for (const Case& c : {Case{7, 0, 7}, Case{23, 0, 135}, Case{7, 9, 151}, Case{14, 1, 30},
                        Case{30, 1, 158}, Case{47, 0, 15}}) {
    EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
  }
}

TEST(WriteTextTest, RunsPastColumn80IntoNextRow) {
  Screen s;
  WriteText(s, "0123456789", 1, 76, 0x1E);
  EXPECT_EQ(ScreenText(s, 1, 76, 80), "01234");
  EXPECT_EQ(ScreenText(s, 2, 1, 5), "56789");
  EXPECT_EQ(s.At(2, 5).attr, 0x1E);
  EXPECT_EQ(s.At(2, 6), Cell{});
}

TEST(WriteTextTest, EmptyTextAndOffScreenWritesChangeNothing) {
  Screen s;
  s.TakeDamage();
  WriteText(s, "", 3, 3, 0x70);
  WriteText(s, "xyz", 25, 80, 0x70);  // only the first cell is on the screen
  EXPECT_EQ(s.At(25, 80).ch, 'x');
  EXPECT_EQ(s.At(3, 3), Cell{});
}

TEST(SaveRestoreTest, RoundTripAndDenseLayout) {
  Screen s;
  WriteText(s, "ABCD", 2, 3, 0x17);
  WriteText(s, "EFGH", 3, 3, 0x24);
  WriteText(s, "IJKL", 4, 3, 0x31);
  CellBuffer buf;
  SaveRect(s, buf, 2, 3, 4, 6);
  // Rows 2 to 4 by columns 3 to 6 is 3 × 4 = 12 cells, row by row, character in the low byte and
  // attribute above it, so buf[4] starts row 3.
  ASSERT_EQ(buf.size(), 12u);
  EXPECT_EQ(buf[0], 'A' | (0x17 << 8));
  EXPECT_EQ(buf[3], 'D' | (0x17 << 8));
  EXPECT_EQ(buf[4], 'E' | (0x24 << 8));
  const Screen before = s;
  WriteText(s, "xxxxxxxx", 3, 1, 0x4F);
  RestoreRect(s, buf, 2, 3, 4, 6);
  for (int r = 2; r <= 4; ++r)
    for (int c = 3; c <= 6; ++c) EXPECT_EQ(s.At(r, c), before.At(r, c)) << r << "," << c;
}

TEST(PaintAttributeTest, KeepsCharacters) {
  Screen s;
  WriteText(s, "Hello", 5, 10, 0x07);
  PaintAttribute(s, 5, 11, 5, 13, 0x08);
  EXPECT_EQ(ScreenText(s, 5, 10, 14), "Hello");
  EXPECT_EQ(s.At(5, 10).attr, 0x07);
  EXPECT_EQ(s.At(5, 11).attr, 0x08);
  EXPECT_EQ(s.At(5, 13).attr, 0x08);
  EXPECT_EQ(s.At(5, 14).attr, 0x07);
}

// (19 − 3 + 1) × (57 − 32 + 1) = 17 × 26 = 442.
TEST(CountCellsTest, Rectangle) { EXPECT_EQ(CountCells(3, 32, 19, 57), 442); }

TEST(FindCharClassTest, Table) {
  struct Case {
    const char* text;
    int mask;
    int pos;
  };
  for (const Case& c :
       {Case{"ab1", kClassDigit, 3}, Case{"ab", kClassDigit, 0}, Case{" ", kClassSpace, 1},
        Case{"", 63, 0}, Case{"a\x7f", kClassControl, 2}, Case{"a\xb0", kClassHigh, 2},
        Case{"a!", kClassPunctuation, 2}, Case{"1~", kClassPunctuation, 2}}) {
    // The result is the 1-based position of the first character in any masked class, 0 when there
    // is none.
    EXPECT_EQ(FindCharClass(c.text, c.mask), c.pos) << c.text;
  }
}

TEST(DamageTest, OnlyChangedCellsAreDamaged) {
  Screen s;
  s.TakeDamage();
  WriteText(s, "  ", 4, 10, 7);  // same as a blank screen: no damage
  WriteText(s, "x", 4, 20, 7);
  const auto damage = s.TakeDamage();
  // Damage is indexed from row 0 with columns from 0, so column 20 of row 4 is damage[3] at 19; an
  // undamaged row has first past last.
  EXPECT_EQ(damage[3].first, 19);
  EXPECT_EQ(damage[3].last, 19);
  EXPECT_GT(damage[2].first, damage[2].last);
}

TEST(TextOutputTest, PrintMovesCursorAndUsesColour) {
  Screen s;
  TextColor(s, 15, 1);
  ClearScreen(s);
  EXPECT_EQ(s.At(25, 80).attr, 0x1F);
  Locate(s, 24, 78);
  Print(s, "abcd");
  // abc fills columns 78 to 80, d wraps to row 25 and the cursor stops just after it.
  EXPECT_EQ(ScreenText(s, 24, 78, 80), "abc");
  EXPECT_EQ(s.At(25, 1).ch, 'd');
  EXPECT_EQ(s.cursor().row, 25);
  EXPECT_EQ(s.cursor().column, 2);
}

}  // namespace
}  // namespace qb
