// Text helpers that every layer shares: pure functions of their text.
#pragma once

#include <string>
#include <string_view>

namespace qb {

std::string WithoutTrailingBlanks(std::string_view text);
std::string UpperCased(std::string_view text);

}  // namespace qb
