// The text rules of the search and restore commands: the case-blind
// substring match, upper-casing and the trimming of blank-padded fields.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// True when argument, without leading and trailing blanks, occurs in text;
// both are compared upper-cased. "?" and "*" are ordinary characters. An
// empty text (or an argument of blanks only) never matches.
bool SSRCH(std::string_view argument, std::string_view text);

// Letters a to z as capitals; every other code as it is.
std::string UpperCase(std::string_view text);

// The text without its trailing blanks.
std::string_view TrimRight(std::string_view text);

// A number as messages insert it: one blank (or the minus sign) before the digits.
std::string NumberText(long long value);

}  // namespace qb
