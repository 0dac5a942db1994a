// The texts of a menu bar (its titles and each menu's items) and the
// layout derived from them.
#pragma once

#include <string>
#include <vector>

#include "platform/positions.h"

namespace qb {

struct MenuTable {
  // Titles and item texts hold the hot-key marker "^" before their hot key.
  std::vector<std::string> menuTitles;
  // menuItems[m - 1] holds the items of menu m; item i is menuItems[m - 1][i - 1].
  std::vector<std::vector<std::string>> menuItems;

  int menuCount() const { return static_cast<int>(menuTitles.size()); }
  // Number of items of menu m (1-based).
  int itemCount(int menu) const { return static_cast<int>(items(menu).size()); }
  // The titles and items of menu m (1-based, 1 to menuCount()).
  const std::string& title(int menu) const { return menuTitles[IndexOf(menu)]; }
  const std::vector<std::string>& items(int menu) const { return menuItems[IndexOf(menu)]; }
};

// Column of title m on row 1: 2, then each title's text length (marker
// included) plus one further on, so titles stand two blanks apart.
int MenuTitleColumn(const MenuTable& table, int menu);

// Where the pull-down of menu m goes: the frame's left column and the inner
// right column (the frame ends one further right) and the bottom frame row.
struct PullDownLayout {
  int left = 1;
  int right = 1;
  int bottom = 1;
};
PullDownLayout PullDownLayoutOf(const MenuTable& table, int menu);

}  // namespace qb
