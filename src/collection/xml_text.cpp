/*
 * Escapes text for XML, taking a fast path for plain ASCII and otherwise passing it through
 * ShownText before escaping each of the five special characters.
 */
#include "collection/xml_text.h"

#include <algorithm>

#include "platform/cp437.h"

namespace qb {

namespace {

// Printable ASCII with nothing to escape: most names, appended as they are.
bool IsPlain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  });
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
  // Plain text needs neither ShownText nor escaping, so it is appended whole.
  if (IsPlain(text)) {
    out += text;
    return;
  }
  for (const char c : ShownText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

void AppendXmlElement(std::string& out, const char* indent, const char* name,
                      std::string_view text) {
  // name is appended unescaped, so callers pass a fixed element name.
  out += indent;
  out += '<';
  out += name;
  out += '>';
  AppendXmlText(out, text);
  out += "</";
  out += name;
  out += ">\n";
}

}  // namespace qb
