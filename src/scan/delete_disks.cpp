/*
 * Delete Disk(s) in steps: the user marks disk names in a pick list and confirms with Y. Each
 * marked disk is then deleted from the catalog file and its rows from the index. The disk table is
 * reloaded once, after the last deletion or at the first failure, and the messageLine counts the
 * disks.
 */
#include "scan/delete_disks.h"

#include <string>
#include <vector>

#include "catalog/delete_disk.h"
#include "command/catalog_dialogs.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "platform/cleanup.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

void DeleteDisks(Session& session) {
  if (!CatalogCanChange(session)) return;
  if (!CatalogHasDisks(session)) return;
  Catalog& catalog = session.catalog;
  const ColorScheme& colors = session.settings.colors;
  Console& console = session.console;

  PaintBackground(session, 21, 1, 25, 80);
  MessageBox(console.screen(), 21, 4, 24, 75, kBorderDouble, colors.dialogPair, kShadowLowerRight,
             "Use the Space Bar to Select/Deselect disks to delete from QUILLBOX database '" +
                 WithoutTrailingBlanks(session.settings.catalogName) + "'.");
  std::vector<std::string> names;
  names.reserve(catalog.disks().size());
  for (const DiskRecord& disk : catalog.disks()) names.push_back(disk.diskName);
  int cursor = 1;
  PickMarks marks;
  // names follows the order of catalog.disks(), so marks[row] below belongs to disks[row]; n is
  // the number marked.
  const int n = PickList(
      console, kPickMarks, cursor, names,
      DataListFrame(colors, {.top = 4, .left = 8, .bottom = 17, .right = 43}, " Disk Names "),
      marks);
  // With nothing marked, the command ends without asking or changing anything.
  if (n == 0) return;

  PaintBackground(session, 21, 1, 25, 80);
  const Answer answer = Ask(session,
                            " Do you really want to delete" + NumberText(n) + " disk(s) (Y/N)? " +
                                std::string(kInputArrow),
                            "?");
  // Only y or Y deletes; any other answer leaves every disk in place.
  if (UpperCased(answer.text) != "Y") return;

  // A copy: the table is loaded again only after the last deletion.
  const std::vector<DiskRecord> disks = catalog.disks();
  for (std::size_t row = 0; row < disks.size(); ++row) {
    if (marks[row] == 0) continue;
    if (CatalogResult r = DeleteDisk(catalog, disks[row]); !r.ok()) {
      // The disks deleted so far stay deleted; the table must show them so.
      IgnoreCleanupResult(catalog.Reload());
      CommandFailed(session, r);
      return;
    }
    // The disk is already out of the catalog here, so an index failure only records a notice,
    // shown by TellIndexNotice at the end, and the loop goes on.
    if (Status unindexed = UnindexDisk(session.index, catalog, disks[row].diskName);
        !unindexed.ok()) {
      session.index.Notice(IndexNotWritten(
          unindexed.error(), "the rows of disk " + WithoutTrailingBlanks(disks[row].diskName) +
                                 " stay in it, never shown"));
    }
  }
  if (CommandFailed(session, catalog.Reload())) return;
  session.messageLine = NumberText(n) + " disk(s) deleted O.K.";
  TellIndexNotice(session);
}

}  // namespace qb
