// Label Disk: writes a new volume label onto diskettes, one after another.
// The catalog is not touched: a disk catalogued under its old label keeps
// that name until Add/Update reads it again (as a new disk).
#pragma once

#include "command/session.h"

namespace qb {

// Asks for a diskette, shows its label (if any) and asks for the new one,
// until Esc at the diskette prompt or a label that is not written.
void LabelDisk(Session& session);

}  // namespace qb
