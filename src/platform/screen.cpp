/*
 * Implements the text screen's cell store and the PC-style drawing helpers over it. Every cell
 * write, by position, linear index, rectangle or cursor text, goes through PutIndex. PutIndex
 * drops off-screen indexes, skips unchanged cells and widens the changed row's column span that
 * TakeDamage hands out. Off-screen reads return a shared blank cell. Cursor output uses the
 * screen's text attribute and moves its cursor, and the page and write-mode arguments have no
 * effect.
 */
#include "platform/screen.h"

#include <algorithm>

namespace qb {

namespace {
// A space with attribute 7, returned by reference for every off-screen read, so it is never a
// writable slot.
const Cell kOffScreen{};

bool InScreen(int index) { return index >= 0 && index < kScreenCells; }
// An index already checked with InScreen, or a row 0-24.
std::size_t Slot(int index) { return static_cast<std::size_t>(index); }
}  // namespace

// Every row starts damaged, so the first TakeDamage covers the whole screen.
Screen::Screen() { MarkAllDamaged(); }

const Cell& Screen::At(int row, int column) const {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return kOffScreen;
  return cells_[Slot((row - 1) * kScreenColumns + (column - 1))];
}

void Screen::Put(int row, int column, Cell cell) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  PutIndex((row - 1) * kScreenColumns + (column - 1), cell);
}

const Cell& Screen::AtIndex(int index) const {
  return InScreen(index) ? cells_[Slot(index)] : kOffScreen;
}

void Screen::PutIndex(int index, Cell cell) {
  if (!InScreen(index)) return;
  Cell& slot = cells_[Slot(index)];
  // An equal cell leaves the damage alone, so repainting the same content sends nothing.
  if (slot == cell) return;
  slot = cell;
  // Example: index 165 is 0-based row 2, column 5, so that row's span grows to take in column 5.
  RowDamage& d = damage_[Slot(index / kScreenColumns)];
  const int column = index % kScreenColumns;
  d.first = std::min(d.first, column);
  d.last = std::max(d.last, column);
}

// Hands out the spans and resets each row to clean (first 80, last -1).
std::array<Screen::RowDamage, kScreenRows> Screen::TakeDamage() {
  auto taken = damage_;
  damage_.fill(RowDamage{});
  return taken;
}

void Screen::MarkAllDamaged() { damage_.fill(RowDamage{0, kScreenColumns - 1}); }

std::uint8_t MakeAttribute(int foreground, int background) {
  // Foreground bit 4 moves to bit 7 and the background's low four bits fill bits 4-7. Example:
  // foreground 14, background 1 gives 16 + 14 = 30; foreground 20, background 0 gives 128 + 4 =
  // 132.
  return static_cast<std::uint8_t>((foreground & 16) * 8 + (background & 15) * 16 +
                                   (foreground & 15));
}

void WriteText(Screen& screen, std::string_view text, int row, int column, int attribute,
               int /*page*/, int /*write_mode*/) {
  // A linear index lets text run past column 80 into the next row; anything past index 1999 is
  // dropped.
  int index = (row - 1) * kScreenColumns + (column - 1);
  for (char c : text) {
    screen.PutIndex(index++,
                    Cell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(attribute)});
  }
}

void SaveRect(const Screen& screen, CellBuffer& buffer, int top, int left, int bottom, int right,
              int /*page*/, int /*write_mode*/) {
  // An empty or inverted rectangle counts zero or less, which max turns into 0. The buffer only
  // grows, so a longer one keeps its old tail.
  const std::size_t needed =
      static_cast<std::size_t>(std::max(0, CountCells(top, left, bottom, right)));
  if (buffer.size() < needed) buffer.resize(needed);
  std::size_t k = 0;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const Cell& cell = screen.AtIndex((r - 1) * kScreenColumns + (c - 1));
      buffer[k++] = static_cast<std::uint16_t>(cell.ch | (cell.attr << 8));
    }
  }
}

void RestoreRect(Screen& screen, const CellBuffer& buffer, int top, int left, int bottom, int right,
                 int /*page*/, int /*write_mode*/) {
  std::size_t k = 0;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      // A short buffer ends the restore early, leaving the remaining cells as they were.
      if (k >= buffer.size()) return;
      const std::uint16_t v = buffer[k++];
      screen.PutIndex((r - 1) * kScreenColumns + (c - 1),
                      Cell{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)});
    }
  }
}

int CountCells(int top, int left, int bottom, int right) {
  // Example: rows 2-4 and columns 10-19 give 3 * 10 = 30 cells.
  return (bottom - top + 1) * (right - left + 1);
}

void PaintAttribute(Screen& screen, int top, int left, int bottom, int right, int attribute,
                    int /*page*/, int /*write_mode*/) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const int index = (r - 1) * kScreenColumns + (c - 1);
      Cell cell = screen.AtIndex(index);
      cell.attr = static_cast<std::uint8_t>(attribute);
      screen.PutIndex(index, cell);
    }
  }
}

// Always the defaults: mode 3, 80 columns, page 0.
VideoMode GetVideoMode() { return VideoMode{}; }

int CharClassOf(std::uint8_t ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return kClassLetter;
  if (ch >= '0' && ch <= '9') return kClassDigit;
  if (ch == 32) return kClassSpace;
  if (ch < 32 || ch == 127) return kClassControl;
  if (ch >= 128) return kClassHigh;
  return kClassPunctuation;
}

int FindCharClass(std::string_view text, int mask) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Example: "ab1" with kClassDigit gives 3.
    if (CharClassOf(static_cast<std::uint8_t>(text[i])) & mask) return static_cast<int>(i) + 1;
  }
  return 0;
}

void TextColor(Screen& screen, int foreground, int background) {
  screen.setTextAttribute(MakeAttribute(foreground, background));
}

void ClearScreen(Screen& screen) {
  const Cell blank{' ', screen.textAttribute()};
  for (int i = 0; i < kScreenCells; ++i) screen.PutIndex(i, blank);
  Locate(screen, 1, 1);
}

void Locate(Screen& screen, int row, int column) {
  screen.cursor().row = row;
  screen.cursor().column = column;
}

void Print(Screen& screen, std::string_view text) {
  CursorState& cur = screen.cursor();
  int index = (cur.row - 1) * kScreenColumns + (cur.column - 1);
  for (char c : text) {
    screen.PutIndex(index++, Cell{static_cast<std::uint8_t>(c), screen.textAttribute()});
  }
  // The cursor stops at the last cell. Example: five characters from row 25, column 78 end at
  // index 1997 + 5 = 2002, clamped to 1999, which is row 25, column 80.
  index = std::clamp(index, 0, kScreenCells - 1);
  cur.row = index / kScreenColumns + 1;
  cur.column = index % kScreenColumns + 1;
}

void HideCursor(Screen& screen) { screen.cursor().visible = false; }
void ShowCursor(Screen& screen) { screen.cursor().visible = true; }

}  // namespace qb
