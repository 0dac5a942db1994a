#include "ui/message_box.h"

#include <algorithm>

#include "ui/window.h"

namespace qb {

void MessageBox(Screen& screen, int top, int left, int bottom, int right, int border_style,
                ColorPair colors, int shadow, std::string_view text) {
  WINDMAN(screen, top + 1, left, bottom - 1, right, border_style, colors, shadow, colors.foreground,
          "Message", 0, 0);
  const int w = std::max(right - left - 2, 1);  // a narrower box would never advance
  const int length = static_cast<int>(text.size());
  // 1-based positions; a position beyond the text reads as not blank.
  auto blank_at = [&](int p) { return p >= 1 && p <= length && text[p - 1] == ' '; };
  int i = 1;
  int row = top;
  while (i <= length) {
    while (blank_at(i)) ++i;
    int e = w + i - 1;
    if (length < e) {
      e = length;
    } else {
      // Break before the word that would cross the line end, also when the
      // rest fits exactly.
      while (e >= i && !blank_at(e + 1)) --e;
      if (e < i) e = i + w - 1;  // one word longer than the line
    }
    ++row;
    if (e >= i) {
      WriteText(screen, text.substr(i - 1, e - i + 1), row, left + 1, colors.attribute(), 0, 1);
    }
    i = e + 1;
  }
}

void StandardMessageBox(Screen& screen, ColorPair colors, std::string_view text) {
  MessageBox(screen, kMessageBoxTop, kMessageBoxLeft, kMessageBoxBottom, kMessageBoxRight,
             kBorderStandard, colors, kShadowLowerRight, text);
}

}  // namespace qb
