// Restore Files: copies chosen catalogued files back from their diskettes
// into a folder, asking for each diskette in turn (in disk-name order) and
// checking its label before copying from its root.
#pragma once

#include "catalog/session.h"

namespace qb {

void RestoreFiles(Session& session);

}  // namespace qb
