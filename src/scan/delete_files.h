// Delete File(s): deletes the catalogued files the user marks from the
// diskettes themselves, diskette by diskette in name order, and reads each
// diskette into the catalog again afterwards.
#pragma once

#include "command/session.h"

namespace qb {

// Only files in the data drive's root are deleted: each diskette is walked
// again as Add/Update walks it, and a marked entry that the walk does not
// place in the root (a file in a folder, an archive member, a name the
// changed diskette no longer tells apart) counts as not found; nothing
// outside the root is touched. Esc at a diskette prompt
// ends the command after the diskettes already done. The messageLine counts
// the deleted files and those not found; files the diskette failed to
// delete (write-protected, damaged, a write fault) are counted apart, with
// why and the warning sound.
void DeleteFiles(Session& session);

}  // namespace qb
