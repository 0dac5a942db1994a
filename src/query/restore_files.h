// Restore Files: copies chosen catalogued files back from their diskettes
// into a folder, asking for each diskette in turn (in disk-name order) and
// checking its label before copying from its root.
#pragma once

#include "command/session.h"

namespace qb {

// Each diskette is walked again as Add/Update walks it, so that only the
// marked entries the walk places in the root are copied; the others count
// as not found. Files the target cannot take are counted apart.
void RestoreFiles(Session& session);

}  // namespace qb
