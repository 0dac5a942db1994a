// Restore Files: copies chosen catalogued files back from their diskettes
// into a folder, asking for each diskette in turn (in disk-name order) and
// checking its label before copying from its root.
#pragma once

#include "command/root_files.h"
#include "command/session.h"

namespace qb {

// walk lists the diskette in the data drive as Add/Update does, so that only
// the marked entries it places in the root are copied; the others count as
// not found. Files the target cannot take are counted apart.
void RestoreFiles(Session& session, const DiskWalk& walk);

}  // namespace qb
