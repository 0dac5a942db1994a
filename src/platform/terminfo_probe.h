// Whether the terminal database describes a terminal type. Kept apart from
// the other curses code: the terminfo header defines macros such as "lines"
// and "columns" that collide with ordinary names.
#pragma once

#include <string>

namespace qb {

bool KnownTerminalType(const std::string& term);

}  // namespace qb
