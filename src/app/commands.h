// The main menu: each menu's title, and each item's text beside the command
// it runs, in one table.
#pragma once

#include "command/session.h"
#include "ui/menu_table.h"

namespace qb {

using Command = void (*)(Session&);

// The texts of the five menus Action, Update, Search, UTilities and
// Configuration, for the menu bar.
const MenuTable& MainMenuTable();

// The command of (menu, item); nullptr for Exit and for numbers that name none.
Command CommandFor(int menu, int item);

// Exit is the one item that ends the loop.
inline constexpr int kActionMenu = 1;
inline constexpr int kExitItem = 7;

}  // namespace qb
