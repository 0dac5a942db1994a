/*
 * String helpers that trim trailing blanks, upper-case text, and format numbers with a sign
 * column. Also a search from the right giving 1-based positions (0 when absent), a DOS-style
 * wildcard match over "NNNNNNNN.EEE" forms, and in-place reversal and one-character deletion.
 */
#include "platform/text.h"

#include "platform/dos_codes.h"

namespace qb {

std::string_view BeforeTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  // Empty or all-blank text gives an empty view.
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string WithoutTrailingBlanks(std::string_view text) {
  return std::string(BeforeTrailingBlanks(text));
}

std::string UpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCased(c);
  return out;
}

std::string NumberText(long long value) {
  // A non-negative number gets a blank where a minus would stand: 5 gives " 5", -5 gives "-5".
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

int RINSTR(std::string_view text, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  std::string reversedText(text);
  std::string reversedPattern(pattern);
  ReverseString(reversedText);
  ReverseString(reversedPattern);
  const std::size_t p = reversedText.find(reversedPattern);
  if (p == std::string::npos) return 0;
  // This is the 1-based start of the last occurrence. For text "abcab" and pattern "ab", the
  // reversed text "bacba" holds "ba" at 0, so 5-2-0+1 = 4.
  return static_cast<int>(text.size()) - static_cast<int>(pattern.size()) - static_cast<int>(p) + 1;
}

namespace {

// Fills one part of the 12-character form (8 or 3 positions) from text at i.
void FillPart(std::string_view text, std::size_t& i, std::size_t width, std::string& out) {
  auto skipPastDot = [&] {
    const std::size_t dot = text.find('.', i);
    i = dot == std::string_view::npos ? text.size() : dot + 1;
  };
  std::size_t k = 0;
  while (k < width) {
    if (i >= text.size()) {
      // Unused positions are NUL-padded, which a "?" in the pattern does not match.
      out.append(width - k, '\0');
      return;
    }
    const char c = text[i];
    if (c == '.') {
      out.append(width - k, '\0');
      ++i;
      return;
    }
    if (c == '*') {
      // A "*" fills the rest of the part and skips past the next dot: "AB*.T" gives "AB******" for
      // the name part.
      out.append(width - k, '*');
      skipPastDot();
      return;
    }
    out += c;
    ++i;
    ++k;
  }
  // Characters past the width are dropped up to the dot: "ABCDEFGHIJ.TXT" gives "ABCDEFGH.TXT".
  skipPastDot();
}

// "NNNNNNNN.EEE": the name part, a dot and the extension part.
std::string Expand(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  // A leading dot, as in ".TXT", takes any name part.
  if (!text.empty() && text[0] == '.') {
    out.append(8, '*');
    i = 1;
  } else {
    FillPart(text, i, 8, out);
  }
  out += '.';
  FillPart(text, i, 3, out);
  return out;
}

}  // namespace

int MatchWildcard(std::string_view pattern, std::string_view name) {
  const std::string p = Expand(pattern);
  const std::string n = Expand(name);
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (p[k] == '*') continue;
    // "?" matches any character but not the NUL padding, so "A?" does not find "A". Letters
    // compare with their case.
    if (p[k] == '?' ? n[k] == '\0' : p[k] != n[k]) return dos::kFalse;
  }
  return dos::kTrue;
}

void ReverseString(std::string& text) {
  if (text.empty()) return;
  for (std::size_t a = 0, b = text.size() - 1; a < b; ++a, --b) std::swap(text[a], text[b]);
}

void DeleteChar(std::string& text, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return;
  text.erase(static_cast<std::size_t>(position - 1), 1);
  // A blank is appended so the length stays the same; positions outside 1..size leave the text
  // unchanged.
  text += ' ';
}

}  // namespace qb
