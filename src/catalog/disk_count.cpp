/*
 * Parses a typed disk count, trimming the blanks around it.
 */
#include "catalog/disk_count.h"

#include "platform/text.h"

namespace qb {

std::optional<int> ParseDiskCount(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view digits = BeforeTrailingBlanks(answer.substr(first));
  // More than three digits could pass 999, so "1000" is refused, while "007" gives 7.
  if (digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace qb
