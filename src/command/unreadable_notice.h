// The notice that a diskette could not be read whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb {

// text + "could not read " + the first place + " and N more" (the places
// after it) + ".". When the whole does not fit the standard message box,
// the place keeps its drive and as many of its last folders as fit, such as
// "A:\...\DEEP\". Without places: text as it is.
std::string UnreadableNotice(std::string_view text, const std::vector<std::string>& places);

}  // namespace qb
