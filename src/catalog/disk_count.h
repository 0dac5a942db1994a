// The number of disks a user asks a catalog to hold (Expand Data, Make a
// Database): the answer field holds three characters, so 0 to 999.
#pragma once

#include <optional>
#include <string_view>

namespace qb {

inline constexpr int kMaxDiskCount = 999;

// The count an answer gives: digits only (blanks around them allowed), 0 to
// 999. A sign, any other character or an empty answer gives none, and the
// question is asked again.
std::optional<int> ParseDiskCount(std::string_view answer);

}  // namespace qb
