// Add/Edit Comment: the user picks a disk, then one of its files, and types
// that file's one-line comment; the catalog file takes it at once.
#pragma once

#include "command/session.h"

namespace qb {

// Alternates between the disk list and the chosen disk's file list until Esc
// in the disk list. Sets no messageLine, except when the catalog file cannot
// be read or written (the warning sound, the reason, and the command ends).
void AddEditComment(Session& session);

}  // namespace qb
