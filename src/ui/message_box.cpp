#include "ui/message_box.h"

#include <algorithm>
#include <vector>

#include "platform/positions.h"
#include "ui/window.h"

namespace qb {

std::vector<std::string_view> WrapLines(std::string_view text, int width) {
  const int w = std::max(width, 1);  // a narrower box would never advance
  const int length = static_cast<int>(text.size());
  // 1-based positions; a position beyond the text reads as not blank.
  auto blankAt = [&](int p) { return p >= 1 && p <= length && text[IndexOf(p)] == ' '; };
  std::vector<std::string_view> lines;
  int i = 1;
  while (i <= length) {
    while (blankAt(i)) ++i;
    int e = w + i - 1;
    if (length < e) {
      e = length;
    } else {
      // Break before the word that would cross the line end, also when the
      // rest fits exactly.
      while (e >= i && !blankAt(e + 1)) --e;
      if (e < i) e = i + w - 1;  // one word longer than the line
    }
    // Blanks at the very end still take a line, left empty.
    lines.push_back(text.substr(IndexOf(i), OffsetOf(e >= i ? e - i + 1 : 0)));
    i = e + 1;
  }
  return lines;
}

int StandardMessageBoxTop(std::string_view text) {
  const auto lines =
      static_cast<int>(WrapLines(text, kMessageBoxRight - kMessageBoxLeft - 2).size());
  const int inner = kMessageBoxBottom - kMessageBoxTop - 1;
  return lines > inner ? kMessageBoxTop - 1 : kMessageBoxTop;
}

void MessageBox(Screen& screen, const Rect& box, int borderStyle, ColorPair colors, int shadow,
                std::string_view text) {
  DrawWindow(screen, Rect{box.top + 1, box.left, box.bottom - 1, box.right}, borderStyle, colors,
             shadow, colors.foreground, "Message", 0, 0);
  int row = box.top;
  for (const std::string_view line : WrapLines(text, box.right - box.left - 2)) {
    ++row;
    if (!line.empty()) WriteText(screen, line, row, box.left + 1, colors.attribute(), 0, 1);
  }
}

void MessageBox(Screen& screen, int top, int left, int bottom, int right, int borderStyle,
                ColorPair colors, int shadow, std::string_view text) {
  MessageBox(screen, Rect{top, left, bottom, right}, borderStyle, colors, shadow, text);
}

bool FitsStandardMessageBox(std::string_view text) {
  const int rows = kMessageBoxBottom - kMessageBoxTop - 1;
  const int width = kMessageBoxRight - kMessageBoxLeft - 2;
  return static_cast<int>(WrapLines(text, width).size()) <= rows;
}

void StandardMessageBox(Screen& screen, ColorPair colors, std::string_view text) {
  MessageBox(
      screen,
      Rect{StandardMessageBoxTop(text), kMessageBoxLeft, kMessageBoxBottom, kMessageBoxRight},
      kBorderStandard, colors, kShadowLowerRight, text);
}

std::string_view FitStandardMessageBox(std::string_view text) {
  const std::vector<std::string_view> lines =
      WrapLines(text, kMessageBoxRight - kMessageBoxLeft - 2);
  constexpr std::size_t kRows = kMessageBoxBottom - kMessageBoxTop - 1;
  if (lines.size() <= kRows) return text;
  const std::string_view last = lines[kRows - 1];
  // Every line is a piece of text itself, so its end is a place in text.
  return text.substr(0, static_cast<std::size_t>(last.data() - text.data()) + last.size());
}

}  // namespace qb
