/*
 * Ends a failed command with the warning sound and its reason, either in the messageLine or in a
 * notice that waits for Return. RebuildFailed chooses between the two by failure kind, and
 * CatalogCanChange re-reads the catalog before it judges ownership.
 */
#include "command/command_failure.h"

#include <utility>

#include "ui/input_dialog.h"

namespace qb {

void FailCommand(Session& session, std::string why) {
  session.console.Warn();
  session.messageLine = std::move(why);
}

bool CommandFailed(Session& session, const CatalogResult& result) {
  if (result.ok()) return false;
  FailCommand(session, result.message);
  return true;
}

void ShowFailureNotice(Session& session, const std::string& text) {
  session.console.Warn();
  const ColorScheme& colors = session.settings.colors;
  InputDialog(session.console, colors.dialogPair, colors.dialogHighlightPair,
              text + "  Press Return to continue.", "?");
}

bool RebuildFailed(Session& session, const RebuildResult& result) {
  switch (result.failure) {
    case RebuildFailure::kNone: return false;
    case RebuildFailure::kRefused:
    case RebuildFailure::kLoad: FailCommand(session, result.detail.message); return true;
    case RebuildFailure::kCreate:
      ShowFailureNotice(session, result.detail.message);
      ShowFailureNotice(session, " Unable to create temporary database (disk full?).");
      // Both notices have been read, so the messageLine is left empty.
      session.messageLine.clear();
      return true;
    case RebuildFailure::kBuild:
      ShowFailureNotice(session, " Unable to build new database (disk full?).");
      session.messageLine.clear();
      return true;
  }
  // A failure value outside the listed cases still counts as failed.
  return true;
}

bool CatalogCanChange(Session& session) {
  // Caught up first, so ownership is checked on the current catalog.
  session.catalog.CatchUp();
  return !CommandFailed(session, session.catalog.CheckOwned());
}

}  // namespace qb
