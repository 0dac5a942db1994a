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

// Text meant to be UTF-8 (a name read from a diskette, a DAT file, the
// index), made fit for a line of output or an XML document: valid UTF-8
// stays as it is; each byte that is not (a catalog's own code page 437 text)
// and each control code (tab and newline too) becomes its code page 437
// glyph; the C1 controls and the characters XML cannot hold (U+FFFE,
// U+FFFF) become U+FFFD.
std::string ShownText(std::string_view text);
// The same, appended to out.
void AppendShownText(std::string& out, std::string_view text);

}  // namespace qb
