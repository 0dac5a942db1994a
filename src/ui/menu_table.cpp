/*
 * Places titles and pull-downs by text length, markers included.
 */
#include "ui/menu_table.h"

#include <algorithm>

namespace qb {

int MenuTitleColumn(const MenuTable& table, int menu) {
  int column = 2;
  // Titles start at column 2, each one cell after the last: "^File" then "^Edit" puts the second
  // at 8.
  for (int m = 1; m < menu; ++m) {
    column += static_cast<int>(table.title(m).size()) + 1;
  }
  return column;
}

PullDownLayout PullDownLayoutOf(const MenuTable& table, int menu) {
  std::size_t longest = 0;
  for (const std::string& item : table.items(menu)) longest = std::max(longest, item.size());
  const int w = static_cast<int>(longest);
  PullDownLayout p;
  p.left = std::max(MenuTitleColumn(table, menu) - 1, 1);
  p.right = w + p.left + 2;
  // A box that would pass column 78 shifts left, keeping its width.
  if (p.right > 78) {
    p.left = 76 - w;
    p.right = 78;
  }
  p.bottom = table.itemCount(menu) + 3;
  return p;
}

}  // namespace qb
