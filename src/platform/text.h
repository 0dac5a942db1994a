// Text helpers that every layer shares: pure functions of their text, and two
// edits in place.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// text without its trailing blanks: a view into text, or a string of its own.
std::string_view BeforeTrailingBlanks(std::string_view text);
std::string WithoutTrailingBlanks(std::string_view text);
// The letters a-z upper-cased; every other byte as it is, as DOS does (names
// in code page 437 keep their accented letters).
inline char UpperCased(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCased(std::string_view text);

// A number as messages insert it: one blank before it (a minus sign instead
// when it is negative).
std::string NumberText(long long value);

// 1-based position of the last occurrence of pattern in text; 0 when none.
int RINSTR(std::string_view text, std::string_view pattern);

// -1 when the name matches the 8.3 pattern, else 0.
int MatchWildcard(std::string_view pattern, std::string_view name);

void ReverseString(std::string& text);
// Removes the character at 1-based position and pads the text with a blank
// at its end; nothing when position is outside the text.
void DeleteChar(std::string& text, int position);

}  // namespace qb
