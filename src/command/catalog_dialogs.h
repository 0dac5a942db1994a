// The catalog operations that talk to the user themselves: creating a
// catalog (its failure dialog) and loading one (its damage notice).
#pragma once

#include <string>

#include "command/session.h"

namespace qb {

// Creates programDir + name with slots empty slots. On success
// " Database " + name + " created O.K." is added to the messageLine; on
// failure the warning sound plays and a dialog says why. True when it was
// created; outcome, when given, receives the creation's result.
bool CreateCatalogReporting(Session& session, const std::string& name, int slots,
                            CatalogResult* outcome = nullptr);

// Makes session.settings.catalogName the open catalog. On failure the
// catalog that was open stays open and the warning sound plays; the reason
// goes into message (for the caller to show).
bool LoadCatalogReporting(Session& session, std::string& message);

// What the user is told when the catalog just opened is held by another
// QuillBox (" Database NAME is in use by another QuillBox; opened for reading
// only."); empty when it is not.
std::string InUseNotice(const Session& session);

// True when the open catalog holds a disk; else the notice that it has none
// (" Databse " + name + " has no disks.") and false.
bool CatalogHasDisks(Session& session);

}  // namespace qb
