// How a command ends on a catalog that cannot be read or written.
#pragma once

#include "catalog/catalog.h"
#include "catalog/session.h"

namespace qb {

// When result is a failure: the warning sound and its message for the main
// screen; true then, so the caller ends its command.
bool CommandFailed(Session& session, const CatalogResult& result);

// True when the open catalog may be changed now. Else the warning sound, why
// not in the messageLine (another QuillBox has it, another program replaced
// it) and false: a command that changes the catalog asks this before it
// touches anything, a diskette included. A catalog that another program may
// have changed is read again first.
bool CatalogCanChange(Session& session);

}  // namespace qb
