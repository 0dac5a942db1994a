#include "query/ssrch.h"

#include <string>

#include "catalog/command_io.h"

namespace qb {

bool SSRCH(std::string_view argument, std::string_view text) {
  const std::size_t first = argument.find_first_not_of(' ');
  if (first == std::string_view::npos || text.empty()) return false;
  const std::string wanted = UpperCased(WithoutTrailingBlanks(argument.substr(first)));
  return UpperCased(text).find(wanted) != std::string::npos;
}

}  // namespace qb
