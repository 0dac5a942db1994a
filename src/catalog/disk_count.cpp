#include "catalog/disk_count.h"

namespace qb {

std::optional<int> ParseDiskCount(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = answer.find_last_not_of(' ');
  const std::string_view digits = answer.substr(first, last - first + 1);
  if (digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace qb
