// Code page 437: the glyph of each of the 256 codes, and the way back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

char32_t Cp437ToUnicode(std::uint8_t code);
// The code whose glyph is this character, for typed input (printable codes only).
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace qb
