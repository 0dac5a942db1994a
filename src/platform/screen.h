// The 25 x 80 text screen: a cell array addressed like PC screen memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A saved rectangle, one 16-bit cell per entry: character low byte,
// attribute high byte, rows top to bottom, each left to right.
using CellBuffer = std::vector<std::uint16_t>;

struct CursorState {
  int row = 1;  // 1-based
  int column = 1;
  bool visible = true;
  bool tall = false;  // block (insert) instead of underline (overwrite)
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

class Screen {
 public:
  Screen();

  // 1-based row and column; out-of-screen positions read a blank and drop writes.
  const Cell& At(int row, int column) const;
  void Put(int row, int column, Cell cell);

  // Linear cell index 0..1999, as screen memory offsets / 2.
  const Cell& AtIndex(int index) const;
  void PutIndex(int index, Cell cell);

  CursorState& cursor() { return cursor_; }
  const CursorState& cursor() const { return cursor_; }

  // Cursor-based text output state: attribute for Print and Cls.
  std::uint8_t textAttribute() const { return textAttribute_; }
  void setTextAttribute(std::uint8_t attr) { textAttribute_ = attr; }

  // Rows changed since the last TakeDamage(); lets presenters send only changes.
  struct RowDamage {
    int first = kScreenColumns;  // 0-based column, inclusive; first > last = clean
    int last = -1;
  };
  std::array<RowDamage, kScreenRows> TakeDamage();
  void MarkAllDamaged();

 private:
  std::array<Cell, kScreenCells> cells_{};
  std::array<RowDamage, kScreenRows> damage_{};
  CursorState cursor_{};
  std::uint8_t textAttribute_ = 7;
};

// Attribute byte from colour numbers: foreground 16-31 and background 8-15 set bit 7.
std::uint8_t MakeAttribute(int foreground, int background);

// Stores text from (row, column) on, wrapping past column 80 into the next row.
// The page and write mode have no visible effect on this screen.
void WriteText(Screen& screen, std::string_view text, int row, int column, int attribute,
               int page = 0, int writeMode = 1);

void SaveRect(const Screen& screen, CellBuffer& buffer, int top, int left, int bottom, int right,
              int page = 0, int writeMode = 1);
void RestoreRect(Screen& screen, const CellBuffer& buffer, int top, int left, int bottom, int right,
                 int page = 0, int writeMode = 1);
int CountCells(int top, int left, int bottom, int right);
void PaintAttribute(Screen& screen, int top, int left, int bottom, int right, int attribute,
                    int page = 0, int writeMode = 1);

struct VideoMode {
  int mode = 3;
  int columns = kScreenColumns;
  int page = 0;
};
VideoMode GetVideoMode();

// Character classes for FindCharClass.
enum CharClass : int {
  kClassLetter = 1,
  kClassDigit = 2,
  kClassPunctuation = 4,
  kClassControl = 8,
  kClassHigh = 16,
  kClassSpace = 32,
};
int CharClassOf(std::uint8_t ch);
// 1-based position of the first character whose class is in the mask; 0 if none.
int FindCharClass(std::string_view text, int mask);

// Cursor-based text output into the same cells.
void TextColor(Screen& screen, int foreground, int background);
void ClearScreen(Screen& screen);
void Locate(Screen& screen, int row, int column);
// Writes at the cursor, which moves on after the text (wrapping at column 80).
void Print(Screen& screen, std::string_view text);
void HideCursor(Screen& screen);
void ShowCursor(Screen& screen);

}  // namespace qb
