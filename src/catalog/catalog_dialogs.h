// The catalog operations that talk to the user themselves: creating a
// catalog (its failure dialog) and loading one (its damage notice).
#pragma once

#include <string>

#include "catalog/session.h"

namespace qb {

// Creates programDir + name with slots empty slots. On success the
// messageLine reads " Database " + name + " created O.K."; on failure the
// warning sound plays and a dialog says why. True when the file was written.
bool CreateCatalogReporting(Session& session, const std::string& name, int slots);

// Makes session.settings.catalogName the open catalog. On failure the
// catalog that was open stays open and the warning sound plays; the reason
// goes into message (for the caller to show).
bool LoadCatalogReporting(Session& session, std::string& message);

// A "Press Return to continue." notice in the dialog box, with the warning sound.
void ShowFailureNotice(Session& session, const std::string& text);

// True when the open catalog holds a disk; else the notice that it has none
// (" Databse " + name + " has no disks.") and false.
bool CatalogHasDisks(Session& session);

}  // namespace qb
