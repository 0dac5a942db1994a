#include "app/commands.h"

#include <array>

#include "app/dos_shell.h"

namespace qb {

namespace {

constexpr int kMenus = 5;
constexpr int kMostItems = 8;

using MenuRow = std::array<Command, kMostItems>;

// Menu 1 Action, 2 Update, 3 Search, 4 Utilities, 5 Configuration.
constexpr std::array<MenuRow, kMenus> kDispatch = {{
    {nullptr, nullptr, nullptr, nullptr, nullptr, DosShell, nullptr, nullptr},
    {},
    {},
    {},
    {},
}};

}  // namespace

Command CommandFor(int menu, int item) {
  if (menu < 1 || menu > kMenus || item < 1 || item > kMostItems) return nullptr;
  return kDispatch[static_cast<std::size_t>(menu - 1)][static_cast<std::size_t>(item - 1)];
}

}  // namespace qb
