#include "app/commands.h"

#include <array>

#include "app/color_commands.h"
#include "app/dos_shell.h"
#include "app/settings_commands.h"
#include "app/status_window.h"
#include "catalog/utility_commands.h"
#include "query/report_commands.h"
#include "query/restore_files.h"
#include "query/search.h"
#include "query/view_data.h"
#include "scan/add_edit_comment.h"
#include "scan/add_update_disks.h"
#include "scan/delete_disks.h"
#include "scan/delete_files.h"
#include "scan/directory_walk.h"
#include "scan/label_disk.h"

namespace qb {

namespace {

// The status window shows the new counts after each diskette.
void AddUpdateDisksCommand(Session& session) {
  AddUpdateDisks(session, [&session] { DrawStatusWindow(session); });
}

// Restore places the files on each diskette with the walk of Add/Update.
void RestoreFilesCommand(Session& session) { RestoreFiles(session, WalkDataDisk); }

constexpr int kMenus = 5;
constexpr int kMostItems = 8;

using MenuRow = std::array<Command, kMostItems>;

// Menu 1 Action, 2 Update, 3 Search, 4 Utilities, 5 Configuration.
constexpr std::array<MenuRow, kMenus> kDispatch = {{
    {ViewData, ReportToPrint, ReportToScreen, ReportToFile, RestoreFilesCommand, DosShell, nullptr,
     nullptr},
    {AddUpdateDisksCommand, AddEditComment, DeleteDisks, DeleteFiles, LabelDisk},
    {SearchFilename, SearchDiskname, SearchComment},
    {CompressData, ExpandData, MakeDatabase, SwitchDatabase, SortByDisknames, SortByFreeSpace,
     ShowFreeSpace, ConvertToV7Format},
    {ScreenColors, BackgroundChar, DataDiskDrive, ZipFilenames, PrintLinesPerPage,
     ReportTypeCommand, ConfigSave},
}};

}  // namespace

Command CommandFor(int menu, int item) {
  if (menu < 1 || menu > kMenus || item < 1 || item > kMostItems) return nullptr;
  return kDispatch[static_cast<std::size_t>(menu - 1)][static_cast<std::size_t>(item - 1)];
}

}  // namespace qb
