// The match rule of the searches.
#pragma once

#include <string_view>

namespace qb {

// True when argument, without leading and trailing blanks, occurs in text;
// both are compared upper-cased. "?" and "*" are ordinary characters. An
// empty text (or an argument of blanks only) never matches.
bool SSRCH(std::string_view argument, std::string_view text);

}  // namespace qb
