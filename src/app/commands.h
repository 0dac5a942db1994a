// The commands of the menu bar, by menu and item number.
#pragma once

#include "catalog/session.h"

namespace qb {

using Command = void (*)(Session&);

// The command of (menu, item); nullptr for Exit and for numbers that name none.
Command CommandFor(int menu, int item);

// Exit is the one item that ends the loop.
inline constexpr int kActionMenu = 1;
inline constexpr int kExitItem = 7;

}  // namespace qb
