/*
 * Holds the main menu as five constant tables in which each item's text sits beside the function
 * it runs, so positions and commands stay together. MainMenuTable copies the texts out once for
 * the menu bar, and CommandFor maps the 1-based menu and item numbers it returns back into the
 * same tables. Reordering items changes those numbers, and kExitItem must stay the position of
 * Exit in the Action menu.
 */
#include "app/commands.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/color_commands.h"
#include "app/dos_shell.h"
#include "app/settings_commands.h"
#include "app/status_window.h"
#include "platform/positions.h"
#include "query/report_commands.h"
#include "query/restore_files.h"
#include "query/search.h"
#include "query/view_data.h"
#include "scan/add_edit_comment.h"
#include "scan/add_update_disks.h"
#include "scan/delete_disks.h"
#include "scan/delete_files.h"
#include "scan/label_disk.h"
#include "utilities/utility_commands.h"

namespace qb {

namespace {

// The status window shows the new counts after each diskette.
void AddUpdateDisksCommand(Session& session) {
  AddUpdateDisks(session, [&session] { DrawStatusWindow(session); });
}

struct MenuItem {
  std::string_view text;  // the hot-key marker "^" before its hot key
  Command command;        // none for Exit, which ends the loop
};

struct Menu {
  std::string_view title;
  std::span<const MenuItem> items;
};

// Exit is the seventh item, matching kExitItem = 7; its null command is what CommandFor returns
// for it.
constexpr MenuItem kActionItems[] = {
    {"^View Data", ViewData},
    {"Report to ^Print", ReportToPrint},
    {"Report to ^Screen", ReportToScreen},
    {"Report to ^File", ReportToFile},
    {"^Restore Files", RestoreFiles},
    {"^DOS Shell", DosShell},
    {"^Exit", nullptr},
};
constexpr MenuItem kUpdateItems[] = {
    {"^Add/Update Disk(s)", AddUpdateDisksCommand},
    {"Add/Edit ^Comment", AddEditComment},
    {"^Delete Disk(s)", DeleteDisks},
    {"Delete ^File(s)", DeleteFiles},
    {"^Label Disk", LabelDisk},
};
constexpr MenuItem kSearchItems[] = {
    {"^Filename", SearchFilename},
    {"^Diskname", SearchDiskname},
    {"^Comment", SearchComment},
};
constexpr MenuItem kUtilitiesItems[] = {
    {"^Compress Data", CompressData},        {"^Expand Data", ExpandData},
    {"^Make a Database", MakeDatabase},      {"^Switch Database", SwitchDatabase},
    {"Sort by ^Disknames", SortByDisknames}, {"Sort by Free S^pace", SortByFreeSpace},
    {"Show ^Free Space", ShowFreeSpace},     {"Con^vert to V7 format", ConvertToV7Format},
};
constexpr MenuItem kConfigurationItems[] = {
    {"^Screen Colors", ScreenColors},
    {"^Background Char.", BackgroundChar},
    {"^Data Disk Drive", DataDiskDrive},
    {"^ZIP Filenames", ZipFilenames},
    {"^Print Lines/Page", PrintLinesPerPage},
    {"^Report Type", ReportTypeCommand},
    {"^Config. Save", ConfigSave},
};

// The order here gives the menu numbers 1 to 5, with Action first as kActionMenu = 1.
constexpr Menu kMainMenu[] = {
    {"^Action", kActionItems},
    {"^Update", kUpdateItems},
    {"^Search", kSearchItems},
    {"U^Tilities", kUtilitiesItems},
    {"^Configuration", kConfigurationItems},
};

// Builds parallel lists: menuTitles[k] and menuItems[k] describe the same menu.
MenuTable TextsOf(std::span<const Menu> menus) {
  MenuTable table;
  for (const Menu& menu : menus) {
    table.menuTitles.emplace_back(menu.title);
    std::vector<std::string>& texts = table.menuItems.emplace_back();
    for (const MenuItem& item : menu.items) texts.emplace_back(item.text);
  }
  return table;
}

}  // namespace

const MenuTable& MainMenuTable() {
  // Built on the first call and kept, so the reference returned stays valid.
  static const MenuTable table = TextsOf(kMainMenu);
  return table;
}

Command CommandFor(int menu, int item) {
  const std::span<const Menu> menus(kMainMenu);
  // Both numbers are range-checked; menu 0, menu 6 or an item past a menu's length gives nullptr,
  // e.g. (3, 4), since Search has three items.
  if (menu < 1 || OffsetOf(menu) > menus.size()) return nullptr;
  const std::span<const MenuItem> items = menus[IndexOf(menu)].items;
  if (item < 1 || OffsetOf(item) > items.size()) return nullptr;
  return items[IndexOf(item)].command;
}

}  // namespace qb
