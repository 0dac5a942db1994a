// The menu bar on row 1 with its pull-down menus.
#pragma once

#include "platform/console.h"
#include "ui/hot_key_label.h"
#include "ui/menu_table.h"

namespace qb {

struct MenuChoice {
  int menu = 0;  // 1..number of titles; 0 when the user left with Esc
  int item = 0;
  friend bool operator==(const MenuChoice&, const MenuChoice&) = default;
};

// Draws the bar (titles, "QuillBox 7.00" at column 68) and lets the user choose
// a title and an item. Pull-downs put back the cells under them when they
// close; the chosen title stays highlighted until the caller repaints.
MenuChoice MenuBar(Console& console, const MenuTable& table, char marker, const MenuColors& colors);

}  // namespace qb
