/*
 * Implements the text helpers used by the searches. SSRCH drops the argument's leading and
 * trailing blanks, upper-cases it and the text, and looks for it as a substring.
 */
#include "query/search_text.h"

namespace qb {

bool SSRCH(std::string_view argument, std::string_view text) {
  const std::size_t first = argument.find_first_not_of(' ');
  if (first == std::string_view::npos || text.empty()) return false;
  argument = TrimRight(argument.substr(first));
  return UpperCase(text).find(UpperCase(argument)) != std::string::npos;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string NumberText(long long value) {
  // A non-negative value gets one blank before it: 7 gives " 7", while -7 stays "-7".
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace qb
