// Turns the cell screen into the bytes an ANSI terminal needs to show it: only
// changed cells, colour changes only when the attribute changes, cursor moves
// only where the next cell is not already under the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace qb {

enum class ColorMode {
  kEight,    // 8 colours: bright foregrounds shown bold, backgrounds not bright
  kSixteen,  // the 16 ANSI colours, bright ones as 90-97 / 100-107
  kDirect,   // 24-bit colour: the PC palette's own RGB values
};

// How the terminal is told the cursor's shape.
enum class CursorDialect {
  kDecscusr,      // CSI n SP q (xterm and most others)
  kLinuxConsole,  // CSI ? n c
};

// The colour mode for a terminal: direct colour when COLORTERM says so, else by
// the number of colours its description declares.
ColorMode ChooseColorMode(const char* colorterm, int terminfoColors);

// Red, green and blue of PC colour 0-15.
struct Rgb {
  std::uint8_t r, g, b;
};
Rgb PcPaletteRgb(int color);

class AnsiWriter {
 public:
  explicit AnsiWriter(ColorMode colors, CursorDialect cursor = CursorDialect::kDecscusr);

  // The terminal's size, so a full repaint also clears what lies right of and
  // below the 80 x 25 picture.
  void SetTerminalSize(int rows, int columns);

  // Forgets what the terminal shows: the next Render repaints everything.
  void Invalidate();

  // Appends the bytes that bring the terminal to the screen's cells and cursor,
  // and takes the screen's damage.
  void Render(Screen& screen, std::string& out);

  // The bytes that select an attribute, given the one in force (-1 = unknown).
  static void AppendAttribute(int from, std::uint8_t to, ColorMode colors, std::string& out);

  // The bytes that give the terminal its own cursor shape back.
  static std::string CursorShapeReset(CursorDialect cursor);

 private:
  void MoveTo(int row, int column, std::string& out);
  void PutCell(int index, Cell cell, std::string& out);
  void RenderCursor(const CursorState& cursor, std::string& out);

  ColorMode colors_;
  CursorDialect cursorDialect_;
  int termRows_ = kScreenRows;
  int termColumns_ = kScreenColumns;

  // What the terminal shows, valid unless a repaint is due.
  std::array<Cell, kScreenCells> shown_{};
  bool shownValid_ = false;
  // Terminal cursor (0-based; row -1 = unknown), attribute in force (-1 = unknown),
  // cursor visibility and shape sent (-1 = unknown).
  int cursorRow_ = -1;
  int cursorColumn_ = 0;
  int attribute_ = -1;
  int cursorVisible_ = -1;
  int cursorTall_ = -1;
};

}  // namespace qb
