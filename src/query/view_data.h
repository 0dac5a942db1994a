// View Data: the list of the catalog's disks, the file list of a chosen disk
// and the comment of a chosen file. Nothing is changed.
#pragma once

#include "command/session.h"

namespace qb {

void ViewData(Session& session);

}  // namespace qb
