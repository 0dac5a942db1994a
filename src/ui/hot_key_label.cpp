/*
 * Finds a label's hot-key letter, folds keys into the upper-case form the menus compare, and draws
 * a label with its marker dropped, then recolours the letter in place after the plain text is
 * printed.
 */
#include "ui/hot_key_label.h"

#include <string>

#include "platform/text.h"

namespace qb {

std::optional<char> HotKeyOf(std::string_view text, char marker) {
  const std::size_t k = text.find(marker);
  // A marker in the last position has no letter after it, so "Exit^" gives none.
  if (k == std::string_view::npos || k + 1 >= text.size()) return std::nullopt;
  return UpperCased(text[k + 1]);
}

Key MenuKey(Key key) {
  if (key.extended()) {
    if (key.scan >= 97 && key.scan <= 122) key.scan = static_cast<std::uint8_t>(key.scan - 32);
  } else {
    key.ch = static_cast<std::uint8_t>(UpperCased(static_cast<char>(key.ch)));
  }
  return key;
}

void DrawHotKeyLabel(Screen& screen, std::string_view text, const MenuColors& colors, char marker,
                     int mode) {
  const ColorPair body = mode == kLabelSelected ? colors.selected : colors.normal;
  TextColor(screen, body.foreground, body.background);
  // Kept before printing, since Print moves the cursor, so the letter's cell can be found
  // afterwards.
  const int row = screen.cursor().row;
  const int column = screen.cursor().column;
  const std::size_t k = text.find(marker);
  if (k == std::string_view::npos) {
    Print(screen, text);
    return;
  }
  // The marker takes no room: the rest shifts left and trailing blanks go.
  const std::string shown =
      WithoutTrailingBlanks(std::string(text.substr(0, k)).append(text.substr(k + 1)));
  Print(screen, shown);
  if (k + 1 >= text.size()) return;
  const ColorPair letter = mode == kLabelSelected ? colors.selected : colors.hotKey;
  TextColor(screen, letter.foreground, letter.background);
  // The marker takes no cell, so the letter at k + 1 shows at column + k: "Report to ^Print" at
  // column 5 redraws P at column 15.
  Locate(screen, row, column + static_cast<int>(k));
  Print(screen, text.substr(k + 1, 1));
}

}  // namespace qb
