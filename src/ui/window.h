// Framed windows drawn straight into screen cells, and the save, restore and
// fill services that close them again. Nothing remembers a window: a caller
// closes one by filling its footprint with the background pattern or by
// putting back the cells it saved before drawing.
#pragma once

#include <string_view>

#include "platform/screen.h"
#include "ui/color_scheme.h"

namespace qb {

// Border styles: 1 single, 2 double, 3 double sides, 4 double top and bottom
// (the system's own), 5 half blocks; any other value draws a blank frame.
inline constexpr int kBorderSingle = 1;
inline constexpr int kBorderDouble = 2;
inline constexpr int kBorderDoubleSides = 3;
inline constexpr int kBorderStandard = 4;
inline constexpr int kBorderBlocks = 5;

// Shadows: none, or the lower-right shadow that darkens cells to attribute 8.
inline constexpr int kNoShadow = 0;
inline constexpr int kShadowLowerRight = -3;
inline constexpr int kShadowAttribute = 8;

// An inclusive rectangle of 1-based rows and columns.
struct Rect {
  int top = 1;
  int left = 1;
  int bottom = 1;
  int right = 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Each service takes its rectangle as one Rect, so that the order of its
// sides is never mixed up; the forms with four numbers (top, left, bottom,
// right) are thin wrappers kept under the system's own names.

// All cells a window with this inner rectangle covers: frame, and shadow when
// the shadow is the lower-right one.
Rect Footprint(const Rect& inner, int shadow);
Rect Footprint(int top, int left, int bottom, int right, int shadow);

// Draws a window around the inner rectangle: frame in the border style, blank
// inside, the title cut to W - 2 characters in brackets on the top border
// (the title itself in title_foreground on the window background), then the
// shadow. Cells beyond the screen edge are dropped.
void DrawWindow(Screen& screen, const Rect& inner, int borderStyle, ColorPair colors, int shadow,
                int titleForeground, std::string_view title, int page = 0, int writeMode = 0);
void WINDMAN(Screen& screen, int top, int left, int bottom, int right, int borderStyle,
             ColorPair colors, int shadow, int titleForeground, std::string_view title,
             int page = 0, int writeMode = 0);

// Copies the rectangle's cells into buffer, densely in reading order.
void SaveCells(const Screen& screen, CellBuffer& buffer, const Rect& rect, int page = 0,
               int writeMode = 1);
void GETSCRN(const Screen& screen, CellBuffer& buffer, int top, int left, int bottom, int right,
             int page = 0, int writeMode = 1);
// Writes cells saved by SaveCells back into the same rectangle.
void RestoreCells(Screen& screen, const CellBuffer& buffer, const Rect& rect, int page = 0,
                  int writeMode = 1);
void PUTSCRN(Screen& screen, const CellBuffer& buffer, int top, int left, int bottom, int right,
             int page = 0, int writeMode = 1);

// Fills the rectangle with one character in the pair's attribute.
void FillArea(Screen& screen, const Rect& rect, int character, ColorPair colors);
void FillArea(Screen& screen, int top, int left, int bottom, int right, int character,
              ColorPair colors);

}  // namespace qb
