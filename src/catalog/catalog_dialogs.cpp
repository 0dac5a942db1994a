/*
 * Adds the user-facing side to catalog steps: the warning sound, a "Press Return to continue."
 * dialog in the settings' dialog colours, or text added to the session's message line or handed
 * back to the caller.
 */
#include "catalog/catalog_dialogs.h"

#include "catalog/command_io.h"
#include "ui/input_dialog.h"

namespace qb {

void ShowFailureNotice(Session& session, const std::string& text) {
  session.console.Warn();
  const ColorScheme& colors = session.settings.colors;
  InputDialog(session.console, colors.dialogPair, colors.dialogHighlightPair,
              text + "  Press Return to continue.", "?");
}

bool CatalogHasDisks(Session& session) {
  if (session.catalog.usedCount() > 0) return true;
  ShowFailureNotice(session, " Databse " + WithoutTrailingBlanks(session.settings.catalogName) +
                                 " has no disks.");
  return false;
}

// Success only appends the creation message to messageLine; failure shows result.message in a
// notice. The result goes back either way.
CatalogResult CreateCatalogReporting(Session& session, const std::string& name, int slots) {
  CatalogResult result = CreateCatalog(session.programDir, name, slots);
  if (result.ok()) {
    session.messageLine += result.message;
  } else {
    ShowFailureNotice(session, result.message);
  }
  return result;
}

// Empty text unless a catalog is open and another QuillBox held its lock at the last load.
std::string InUseNotice(const Session& session) {
  if (!session.catalog.isOpen() || !session.catalog.inUse()) return {};
  return " Database " + session.catalog.name() +
         " is in use by another QuillBox; opened for reading only.";
}

// A failed load shows no dialog: the warning sounds and the reason goes into message. On success
// message is left untouched.
bool LoadCatalogReporting(Session& session, std::string& message) {
  const CatalogResult result =
      session.catalog.Load(session.programDir, session.settings.catalogName);
  if (result.ok()) return true;
  session.console.Warn();
  message = result.message;
  return false;
}

}  // namespace qb
