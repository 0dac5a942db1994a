// The vertical lists of hot-key entries: the pull-down of a menu title and the
// chooser that the settings commands place inside a window of their own.
#pragma once

#include <span>
#include <string>

#include "platform/console.h"
#include "ui/hot_key_label.h"

namespace qb {

// PullDown results other than an item number.
inline constexpr int kPullDownLeft = -99;
inline constexpr int kPullDownRight = -98;
inline constexpr int kPullDownEsc = 27;

// Lists items from top_row down, texts at text_column, and returns the item
// chosen with Return or its hot key, or Left, Right or Esc as above. Returns 0
// without drawing when text_column < 1, right_column > 80 or top_row is
// outside 1..24. Draws no frame: the menu bar does.
int PullDown(Console& console, std::span<const std::string> items, int textColumn, int rightColumn,
             int topRow, char marker, const MenuColors& colors);

// The same list inside a caller's window, starting on item selection; returns
// the chosen item or 0 for Esc. selection follows the highlight. Returns 0
// without drawing when there are fewer than 2 or more than 25 items, or the
// position checks of PullDown fail.
int ItemChooser(Console& console, std::span<const std::string> items, int& selection,
                int textColumn, int rightColumn, int topRow, char marker, const MenuColors& colors);

}  // namespace qb
