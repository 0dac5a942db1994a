#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_files.h"
#include "catalog/rebuild_catalog.h"
#include "command/catalog_dialogs.h"
#include "command/catalog_picker.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "utilities/utility_commands.h"

namespace qb {

namespace {

// The conversion's outcome, told to the user; the catalog that was open
// before is loaded again afterwards whatever happened.
void Report(Session& session, const RebuildResult& r, const std::string& sourceName,
            const std::string& target) {
  if (r.failure == RebuildFailure::kCreate && r.detail.status == CatalogStatus::kExists) {
    // A catalog converted before, or another of that name: never replaced.
    FailCommand(session,
                "Database " + target + " already exists; " + sourceName + " not converted.");
    ShowAtOnce(session, session.messageLine);
    return;
  }
  if (r.failure == RebuildFailure::kCreate && r.detail.status == CatalogStatus::kInvalidArgument) {
    // A name no catalog may have (the scratch file of a rebuild).
    FailCommand(session, r.detail.message + " " + sourceName + " not converted.");
    ShowAtOnce(session, session.messageLine);
    return;
  }
  if (RebuildFailed(session, r)) return;
  session.messageLine = "Database " + sourceName + " converted O.K.";
  ShowAtOnce(session, session.messageLine);
}

}  // namespace

void ConvertToV7Format(Session& session) {
  std::vector<std::string> names = ListCatalogFiles(session.programDir, kOldCatalogExtension);
  if (names.empty()) {
    session.messageLine = "Ooops! There are no *.QXK databases to convert.";
    return;
  }
  ShowAtOnce(session,
             "Use direction keys to select data base for conversion; Space Bar or Enter starts "
             "conversion; Esc quits.");
  // The file as it is named in the home; the name the user sees in capitals.
  const std::string sourceFile = PickCatalogFile(session, std::move(names), "*.QXK Files");
  if (sourceFile.empty()) return;

  const std::string savedName = session.settings.catalogName;
  const std::string sourceName = UpperCased(sourceFile);
  const std::string target = ConvertedName(sourceName);
  // The old catalog is read through a catalog object of its own, so the one
  // that was open is never closed; it is still loaded again at the end.
  session.settings.catalogName = sourceName;
  const RebuildResult r = ConvertCatalog(session.programDir, sourceFile, target, [&] {
    ShowAtOnce(session, " Building new database.  Please stand by.");
  });
  Report(session, r, sourceName, target);

  session.settings.catalogName = savedName;
  if (std::string reason; !LoadCatalogReporting(session, reason)) session.messageLine = reason;
}

}  // namespace qb
