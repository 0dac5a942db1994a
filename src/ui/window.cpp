#include "ui/window.h"

#include <algorithm>
#include <string>

namespace qb {

namespace {

struct FrameChars {
  char top_left, top_right, bottom_left, bottom_right, top_line, bottom_line, left_side, right_side;
};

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
                  int page, int write_mode) {
  if (row < 1 || row > kScreenRows) return;
  int first = 0;
  if (column < 1) first = 1 - column;
  const int last = std::min<int>(static_cast<int>(text.size()), kScreenColumns - column + 1);
  if (first >= last) return;
  WriteText(screen, text.substr(first, last - first), row, column + first, attribute, page,
            write_mode);
}

void PaintClipped(Screen& screen, Rect r, int attribute, int page, int write_mode) {
  r.top = std::max(r.top, 1);
  r.left = std::max(r.left, 1);
  r.bottom = std::min(r.bottom, kScreenRows);
  r.right = std::min(r.right, kScreenColumns);
  if (r.top > r.bottom || r.left > r.right) return;
  PaintAttribute(screen, r.top, r.left, r.bottom, r.right, attribute, page, write_mode);
}

}  // namespace

Rect Footprint(int top, int left, int bottom, int right, int shadow) {
  if (shadow == kShadowLowerRight) return Rect{top - 1, left - 1, bottom + 2, right + 3};
  return Rect{top - 1, left - 1, bottom + 1, right + 1};
}

void WINDMAN(Screen& screen, int top, int left, int bottom, int right, int border_style,
             ColorPair colors, int shadow, int title_foreground, std::string_view title, int page,
             int write_mode) {
  const int attribute = colors.attribute();
  const int width = std::max(right - left + 1, 0);
  const std::size_t w = static_cast<std::size_t>(width);
  const FrameChars f = FrameOf(border_style);

  std::string top_line = f.top_left + std::string(w, f.top_line) + f.top_right;
  std::string middle_line = f.left_side + std::string(w, ' ') + f.right_side;
  std::string bottom_line = f.bottom_left + std::string(w, f.bottom_line) + f.bottom_right;
  if (border_style == kBorderBlocks) top_line = std::string(w + 2, f.top_line);
  if (border_style == kBorderBlocks) bottom_line = std::string(w + 2, f.bottom_line);

  std::string_view cut_title;
  if (!title.empty() && width >= 2) {
    cut_title = title.substr(0, w - 2);
    top_line.replace(1, cut_title.size() + 2, "[" + std::string(cut_title) + "]");
  }

  WriteClipped(screen, top_line, top - 1, left - 1, attribute, page, write_mode);
  if (!cut_title.empty()) {
    WriteClipped(screen, cut_title, top - 1, left + 1,
                 MakeAttribute(title_foreground, colors.background), page, write_mode);
  }
  for (int row = top; row <= bottom; ++row) {
    WriteClipped(screen, middle_line, row, left - 1, attribute, page, write_mode);
  }
  WriteClipped(screen, bottom_line, bottom + 1, left - 1, attribute, page, write_mode);

  if (shadow == kShadowLowerRight) {
    PaintClipped(screen, Rect{top, right + 2, bottom + 1, right + 3}, kShadowAttribute, page,
                 write_mode);
    PaintClipped(screen, Rect{bottom + 2, left + 1, bottom + 2, right + 3}, kShadowAttribute, page,
                 write_mode);
  }
}

void GETSCRN(const Screen& screen, CellBuffer& buffer, int top, int left, int bottom, int right,
             int page, int write_mode) {
  SaveRect(screen, buffer, top, left, bottom, right, page, write_mode);
}

void PUTSCRN(Screen& screen, const CellBuffer& buffer, int top, int left, int bottom, int right,
             int page, int write_mode) {
  RestoreRect(screen, buffer, top, left, bottom, right, page, write_mode);
}

void FillArea(Screen& screen, int top, int left, int bottom, int right, int character,
              ColorPair colors) {
  if (right < left) return;
  const std::string line(static_cast<std::size_t>(right - left + 1), static_cast<char>(character));
  for (int row = top; row <= bottom; ++row) {
    WriteClipped(screen, line, row, left, colors.attribute(), 0, 1);
  }
}

}  // namespace qb
