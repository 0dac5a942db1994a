// Delete Disk(s): takes the disks the user marks out of the catalog. The
// diskettes themselves are not touched.
#pragma once

#include "command/session.h"

namespace qb {

// Lists the disks for marking, asks for confirmation and deletes the marked
// ones, then loads the catalog again; the messageLine says how many.
void DeleteDisks(Session& session);

}  // namespace qb
