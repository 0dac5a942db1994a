/*
 * Shows every disk of the catalog in a pick list and opens the file list of each chosen disk in
 * view mode. An empty catalog gets only a notice, and the loop ends on choice 0 or when the
 * browser fails.
 */
#include "query/view_data.h"

#include <string>
#include <vector>

#include "command/browse_items.h"
#include "command/catalog_dialogs.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "query/file_browser.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

void ViewData(Session& session) {
  const Catalog& catalog = session.catalog;
  if (catalog.usedCount() == 0) {
    ShowFailureNotice(session, " Database " + WithoutTrailingBlanks(session.settings.catalogName) +
                                   " has no disks.");
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(catalog.disks().size());
  for (const DiskRecord& disk : catalog.disks()) lines.push_back(DiskLine(disk));

  // selection carries the last choice so the list reopens on it.
  int selection = 1;
  for (;;) {
    const int chosen = PickDiskLine(session, lines, selection);
    if (chosen == 0) return;
    selection = chosen;
    // A disk with no files opens nothing, and the list is shown again.
    if (catalog.disks()[static_cast<std::size_t>(chosen - 1)].fileCount <= 0) continue;
    if (CommandFailed(session, FileBrowser(session, chosen, 1, BrowseMode::kView, {}, 1))) return;
  }
}

}  // namespace qb
