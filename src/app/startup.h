// Bringing the program up: its home, its settings, the clock and the catalog.
#pragma once

#include <string_view>

#include "command/session.h"

namespace qb {

// 1-based position of the last occurrence of pattern in text; 0 when none.
int RINSTR(std::string_view text, std::string_view pattern);

// Runs the start-up. False after the fatal end (no catalog could be opened or
// created): its notice is on the screen and the program must end.
bool StartUp(Session& session);

}  // namespace qb
