// The characters that may not appear in a disk label or a catalog name.
#pragma once

#include <string_view>

namespace qb {

inline constexpr std::string_view kForbiddenChars = ".,:?/\\*<>[]+=\"";

// The 1-based position in kForbiddenChars of the first of its characters (in
// the set's own order, not the text's) that occurs anywhere in text; 0 when
// none does. "A?B.C" gives the dot, which comes first in the set.
int CheckNameChars(std::string_view text);

}  // namespace qb
