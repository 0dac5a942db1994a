/*
 * Checks and converts the digit strings of DAT files: bounded decimals, fixed-length hex digests
 * lowercased, and the 32-bit value of a CRC text.
 */
#include "collection/hex_text.h"

namespace qb {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t largest) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying, so value is never pushed past largest: with largest 255, "255"
    // passes (25 is not above 25) but "256" fails (25 is above 24).
    if (value > (largest - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::string> LowercaseHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  std::string out(text);
  for (char& c : out) {
    const int value = HexValue(c);
    if (value < 0) return std::nullopt;
    // Indexes the lowercase digit by its value, e.g. 'B' gives 11, which picks 'b'.
    c = "0123456789abcdef"[value];
  }
  return out;
}

std::uint32_t Crc32OfText(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) value = value << 4 | static_cast<std::uint32_t>(HexValue(c) & 15);
  return value;
}

}  // namespace qb
