// Bringing the program up: its home, its settings, the clock and the catalog.
#pragma once

#include "command/session.h"

namespace qb {

// Runs the start-up. False after the fatal end (no catalog could be opened or
// created): its notice is on the screen and the program must end.
bool StartUp(Session& session);

}  // namespace qb
