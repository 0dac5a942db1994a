#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_dialogs.h"
#include "catalog/catalog_files.h"
#include "catalog/catalog_picker.h"
#include "catalog/command_io.h"
#include "catalog/rebuild_catalog.h"
#include "catalog/utility_commands.h"

namespace qb {

namespace {

// The conversion's outcome, told to the user; the catalog that was open
// before is loaded again afterwards whatever happened.
void Report(Session& session, const RebuildResult& r, const std::string& sourceName,
            const std::string& target) {
  switch (r.failure) {
    case RebuildFailure::kNone:
      session.messageLine = "Database " + sourceName + " converted O.K.";
      ShowAtOnce(session, session.messageLine);
      return;
    case RebuildFailure::kRefused:
      session.console.Warn();
      session.messageLine = r.detail.message;
      return;
    case RebuildFailure::kCreate:
      if (r.detail.status == CatalogStatus::kExists) {
        // A catalog converted before, or another of that name: never replaced.
        session.console.Warn();
        session.messageLine =
            "Database " + target + " already exists; " + sourceName + " not converted.";
        ShowAtOnce(session, session.messageLine);
        return;
      }
      if (r.detail.status == CatalogStatus::kInvalidArgument) {
        // A name no catalog may have (the scratch file of a rebuild).
        session.console.Warn();
        session.messageLine = r.detail.message + " " + sourceName + " not converted.";
        ShowAtOnce(session, session.messageLine);
        return;
      }
      ShowFailureNotice(session, r.detail.message);
      ShowFailureNotice(session, " Unable to create temporary database (disk full?).");
      session.messageLine.clear();
      return;
    case RebuildFailure::kBuild:
      ShowFailureNotice(session, " Unable to build new database (disk full?).");
      session.messageLine.clear();
      return;
    case RebuildFailure::kLoad:
      session.console.Warn();
      session.messageLine = r.detail.message;
      return;
  }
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
