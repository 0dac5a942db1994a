// The characters that may not appear in a disk label or a catalog name.
#pragma once

#include <string_view>

namespace qb {

// The printable characters first, then the control characters 0 to 31,
// which no FAT name or label may hold either.
inline constexpr char kForbiddenCharBytes[] =
    ".,:?/\\*<>[]+=\"|;"
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F";
// Every byte of the array but its terminator, the NUL in the set included.
inline constexpr std::string_view kForbiddenChars{kForbiddenCharBytes,
                                                  sizeof kForbiddenCharBytes - 1};

// The 1-based position in kForbiddenChars of the first of its characters (in
// the set's own order, not the text's) that occurs anywhere in text; 0 when
// none does. "A?B.C" gives the dot, which comes first in the set.
int CheckNameChars(std::string_view text);

}  // namespace qb
