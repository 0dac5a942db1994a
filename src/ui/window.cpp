/*
 * Draws windows and fills, dropping any text or shadow cell that would fall off the screen.
 * DrawWindow builds three kinds of frame line from a style's eight characters, writes the top line
 * with any bracketed title, one middle line per inner row and the bottom line, and then darkens
 * the lower-right shadow. WriteClipped and PaintClipped cut their work to the screen before
 * calling WriteText and PaintAttribute. Footprint gives the outer bounds DrawWindow covers, so a
 * caller can save or clear just that area, and the save, restore and fill services pass a Rect's
 * sides on in top, left, bottom, right order.
 */
#include "ui/window.h"

#include <algorithm>
#include <string>

#include "platform/positions.h"

namespace qb {

namespace {

struct FrameChars {
  char topLeft, topRight, bottomLeft, bottomRight, topLine, bottomLine, leftSide, rightSide;
};

// Styles 1 to 5 give their eight frame codes in the field order of FrameChars; any other style
// gives blanks, so the frame is drawn in the window's attribute without lines.
FrameChars FrameOf(int style) {
  switch (style) {
    case 1: return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xC4', '\xB3', '\xB3'};
    case 2: return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xCD', '\xBA', '\xBA'};
    case 3: return {'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xC4', '\xBA', '\xBA'};
    case 4: return {'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xCD', '\xB3', '\xB3'};
    case 5: return {'\xDC', '\xDC', '\xDF', '\xDF', '\xDC', '\xDF', '\xDD', '\xDE'};
    default: return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// Writes the part of text that falls on the screen; WriteText itself would run
// on into the next row past column 80.
void WriteClipped(Screen& screen, std::string_view text, int row, int column, int attribute,
                  int page, int writeMode) {
  if (row < 1 || row > kScreenRows) return;
  int first = 0;
  // Example: a 10-character text at column -1 loses 2 characters and writes 8 from column 1; at
  // column 75 only 6 characters, up to column 80, are written.
  if (column < 1) first = 1 - column;
  const int last = std::min<int>(static_cast<int>(text.size()), kScreenColumns - column + 1);
  if (first >= last) return;
  WriteText(screen, text.substr(OffsetOf(first), OffsetOf(last - first)), row, column + first,
            attribute, page, writeMode);
}

// Shrinks the rectangle to the screen and paints nothing when no part of it is on the screen.
void PaintClipped(Screen& screen, Rect r, int attribute, int page, int writeMode) {
  r.top = std::max(r.top, 1);
  r.left = std::max(r.left, 1);
  r.bottom = std::min(r.bottom, kScreenRows);
  r.right = std::min(r.right, kScreenColumns);
  if (r.top > r.bottom || r.left > r.right) return;
  PaintAttribute(screen, r.top, r.left, r.bottom, r.right, attribute, page, writeMode);
}

}  // namespace

Rect Footprint(const Rect& inner, int shadow) {
  // The frame takes one row and column on each side; the shadow adds one row below and two columns
  // right. Example: inner {5, 10, 8, 30} gives {4, 9, 10, 33} with the shadow and {4, 9, 9, 31}
  // without.
  const int below = shadow == kShadowLowerRight ? 2 : 1;
  const int beside = shadow == kShadowLowerRight ? 3 : 1;
  return Rect{inner.top - 1, inner.left - 1, inner.bottom + below, inner.right + beside};
}

Rect Footprint(int top, int left, int bottom, int right, int shadow) {
  return Footprint(Rect{top, left, bottom, right}, shadow);
}

void DrawWindow(Screen& screen, const Rect& inner, int borderStyle, ColorPair colors, int shadow,
                int titleForeground, std::string_view title, int page, int writeMode) {
  const auto [top, left, bottom, right] = inner;
  const int attribute = colors.attribute();
  // A right edge left of the left one counts as width 0, and the frame lines are then only their
  // two end characters.
  const int width = std::max(right - left + 1, 0);
  const std::size_t w = static_cast<std::size_t>(width);
  const FrameChars f = FrameOf(borderStyle);

  std::string topLine = f.topLeft + std::string(w, f.topLine) + f.topRight;
  std::string middleLine = f.leftSide + std::string(w, ' ') + f.rightSide;
  std::string bottomLine = f.bottomLeft + std::string(w, f.bottomLine) + f.bottomRight;
  // Style 5 puts no corners in its top and bottom lines: each is one repeated character, w + 2
  // long like the other lines.
  if (borderStyle == kBorderBlocks) topLine = std::string(w + 2, f.topLine);
  if (borderStyle == kBorderBlocks) bottomLine = std::string(w + 2, f.bottomLine);

  std::string_view cutTitle;
  // The bracketed title replaces frame characters from index 1 without changing the line's length;
  // cutting it to w - 2 keeps the right corner, and width >= 2 keeps w - 2 from wrapping below
  // zero. Example: w 10 and "Message" put the bracketed text at indexes 1 to 9, and index 10 keeps
  // a frame character.
  if (!title.empty() && width >= 2) {
    cutTitle = title.substr(0, w - 2);
    topLine.replace(1, cutTitle.size() + 2, "[" + std::string(cutTitle) + "]");
  }

  WriteClipped(screen, topLine, top - 1, left - 1, attribute, page, writeMode);
  // The title is written again over its copy in the top line, one column past the opening bracket,
  // to give it its own foreground.
  if (!cutTitle.empty()) {
    WriteClipped(screen, cutTitle, top - 1, left + 1,
                 MakeAttribute(titleForeground, colors.background), page, writeMode);
  }
  for (int row = top; row <= bottom; ++row) {
    WriteClipped(screen, middleLine, row, left - 1, attribute, page, writeMode);
  }
  WriteClipped(screen, bottomLine, bottom + 1, left - 1, attribute, page, writeMode);

  // The shadow repaints attributes only: two columns beside the frame from the inner top to the
  // bottom frame row, and the row under the frame from left + 1 across to those columns.
  if (shadow == kShadowLowerRight) {
    PaintClipped(screen, Rect{top, right + 2, bottom + 1, right + 3}, kShadowAttribute, page,
                 writeMode);
    PaintClipped(screen, Rect{bottom + 2, left + 1, bottom + 2, right + 3}, kShadowAttribute, page,
                 writeMode);
  }
}

void WINDMAN(Screen& screen, int top, int left, int bottom, int right, int borderStyle,
             ColorPair colors, int shadow, int titleForeground, std::string_view title, int page,
             int writeMode) {
  DrawWindow(screen, Rect{top, left, bottom, right}, borderStyle, colors, shadow, titleForeground,
             title, page, writeMode);
}

void SaveCells(const Screen& screen, CellBuffer& buffer, const Rect& rect, int page,
               int writeMode) {
  SaveRect(screen, buffer, rect.top, rect.left, rect.bottom, rect.right, page, writeMode);
}

void GETSCRN(const Screen& screen, CellBuffer& buffer, int top, int left, int bottom, int right,
             int page, int writeMode) {
  SaveCells(screen, buffer, Rect{top, left, bottom, right}, page, writeMode);
}

void RestoreCells(Screen& screen, const CellBuffer& buffer, const Rect& rect, int page,
                  int writeMode) {
  RestoreRect(screen, buffer, rect.top, rect.left, rect.bottom, rect.right, page, writeMode);
}

void PUTSCRN(Screen& screen, const CellBuffer& buffer, int top, int left, int bottom, int right,
             int page, int writeMode) {
  RestoreCells(screen, buffer, Rect{top, left, bottom, right}, page, writeMode);
}

void FillArea(Screen& screen, const Rect& rect, int character, ColorPair colors) {
  // An empty or inverted width is rejected before its length is cast to size_t; a bottom above the
  // top simply writes no rows.
  if (rect.right < rect.left) return;
  const std::string line(static_cast<std::size_t>(rect.right - rect.left + 1),
                         static_cast<char>(character));
  for (int row = rect.top; row <= rect.bottom; ++row) {
    // Each row goes through WriteClipped, so parts off the screen are dropped; every row is
    // written on page 0 with write mode 1.
    WriteClipped(screen, line, row, rect.left, colors.attribute(), 0, 1);
  }
}

void FillArea(Screen& screen, int top, int left, int bottom, int right, int character,
              ColorPair colors) {
  FillArea(screen, Rect{top, left, bottom, right}, character, colors);
}

}  // namespace qb
