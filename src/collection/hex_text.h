// Numbers and digests as DAT files write them: checked, and digests made
// lowercase as the index keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Decimal digits only (no sign, no blanks), at most largest.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t largest);
// Exactly digits hex digits of either case, lowercased.
std::optional<std::string> LowercaseHex(std::string_view text, std::size_t digits);
// The value of 8 lowercase hex digits (as LowercaseHex gives them).
std::uint32_t Crc32OfText(std::string_view text);

}  // namespace qb
