// The "Configuration Data" window of the main screen.
#pragma once

#include "command/session.h"

namespace qb {

void DrawStatusWindow(Session& session);

}  // namespace qb
