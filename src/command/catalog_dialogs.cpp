/*
 * Catalog creation, loading and checks that report to the user themselves, through the failure
 * notice, the message line or the warning sound.
 */
#include "command/catalog_dialogs.h"

#include <utility>

#include "command/command_failure.h"
#include "command/command_io.h"

namespace qb {

bool CatalogHasDisks(Session& session) {
  if (session.catalog.usedCount() > 0) return true;
  ShowFailureNotice(session, " Databse " + WithoutTrailingBlanks(session.settings.catalogName) +
                                 " has no disks.");
  return false;
}

bool CreateCatalogReporting(Session& session, const std::string& name, int slots,
                            CatalogResult* outcome) {
  CatalogResult result = CreateCatalog(session.programDir, name, slots);
  if (result.ok()) {
    session.messageLine += result.message;
  } else {
    ShowFailureNotice(session, result.message);
  }
  // Read before result is moved into outcome, whose state after the move is not relied on.
  const bool created = result.ok();
  if (outcome != nullptr) *outcome = std::move(result);
  return created;
}

std::string InUseNotice(const Session& session) {
  // A closed catalog counts as not in use.
  if (!session.catalog.isOpen() || !session.catalog.inUse()) return {};
  return " Database " + session.catalog.name() +
         " is in use by another QuillBox; opened for reading only.";
}

bool LoadCatalogReporting(Session& session, std::string& message) {
  const CatalogResult result =
      session.catalog.Load(session.programDir, session.settings.catalogName);
  if (result.ok()) return true;
  // Unlike creation, a load failure shows no dialog here; the caller gets the reason in message.
  session.console.Warn();
  message = result.message;
  return false;
}

}  // namespace qb
