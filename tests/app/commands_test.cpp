/*
 * This test walks every menu item in MainMenuTable and checks that CommandFor returns a command
 * for each. The only item allowed to return null is Exit on the Action menu.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include "ui/menu_table.h"

namespace qb {
namespace {

TEST(CommandsTest, EveryMenuItemButExitRunsACommand) {
  const MenuTable table = MainMenuTable();
  for (int menu = 1; menu <= table.menuCount(); ++menu) {
    for (int item = 1; item <= table.itemCount(menu); ++item) {
      const bool exit = menu == kActionMenu && item == kExitItem;
      EXPECT_EQ(CommandFor(menu, item) == nullptr, exit)
          << table.items(menu)[static_cast<std::size_t>(item - 1)];
    }
    // CommandFor also returns null for indices past the last item of a menu, and for menus outside
    // the table.
    EXPECT_EQ(CommandFor(menu, table.itemCount(menu) + 1), nullptr) << menu;
  }
  EXPECT_EQ(CommandFor(0, 0), nullptr);
  EXPECT_EQ(CommandFor(table.menuCount() + 1, 1), nullptr);
}

}  // namespace
}  // namespace qb
