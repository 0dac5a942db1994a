#include "ui/menu_table.h"

#include <algorithm>

namespace qb {

MenuTable BuildMenuTable() {
  MenuTable t;
  t.menuTitles = {"^Action", "^Update", "^Search", "U^Tilities", "^Configuration"};
  t.menuItems = {
      {"^View Data", "Report to ^Print", "Report to ^Screen", "Report to ^File", "^Restore Files",
       "^DOS Shell", "^Exit"},
      {"^Add/Update Disk(s)", "Add/Edit ^Comment", "^Delete Disk(s)", "Delete ^File(s)",
       "^Label Disk"},
      {"^Filename", "^Diskname", "^Comment"},
      {"^Compress Data", "^Expand Data", "^Make a Database", "^Switch Database",
       "Sort by ^Disknames", "Sort by Free S^pace", "Show ^Free Space", "Con^vert to V7 format"},
      {"^Screen Colors", "^Background Char.", "^Data Disk Drive", "^ZIP Filenames",
       "^Print Lines/Page", "^Report Type", "^Config. Save"},
  };
  return t;
}

int MenuTitleColumn(const MenuTable& table, int menu) {
  int column = 2;
  for (int m = 1; m < menu; ++m) {
    column += static_cast<int>(table.menuTitles[m - 1].size()) + 1;
  }
  return column;
}

PullDownLayout PullDownLayoutOf(const MenuTable& table, int menu) {
  std::size_t longest = 0;
  for (const std::string& item : table.menuItems[menu - 1])
    longest = std::max(longest, item.size());
  const int w = static_cast<int>(longest);
  PullDownLayout p;
  p.left = std::max(MenuTitleColumn(table, menu) - 1, 1);
  p.right = w + p.left + 2;
  if (p.right > 78) {
    p.left = 76 - w;
    p.right = 78;
  }
  p.bottom = table.itemCount(menu) + 3;
  return p;
}

}  // namespace qb
