// How a command ends on a catalog that cannot be read or written.
#pragma once

#include "catalog/catalog.h"
#include "catalog/session.h"

namespace qb {

// When result is a failure: the warning sound and its message for the main
// screen; true then, so the caller ends its command.
bool CommandFailed(Session& session, const CatalogResult& result);

}  // namespace qb
