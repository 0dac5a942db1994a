// The one rule for a name that may name a file in a diskette's root.
#pragma once

#include <string_view>

namespace qb {

// True when a catalogued name names a file in the root of the diskette and
// nothing else: not empty, no "\" or "/", no NUL, not "." or "..". Archive
// members keep their paths ("../../x"), which must never lead a command
// elsewhere on the diskette or out of it.
bool IsRootFileName(std::string_view name);

}  // namespace qb
