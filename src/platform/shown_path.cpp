#include "platform/shown_path.h"

#include <cstdio>

namespace qb {

namespace {

// The length of the printable character at the start of text: 0 for a
// control byte (C0, DEL, or a C1 control written in UTF-8), for U+FFFE and
// U+FFFF (no XML document may hold them) or a byte that starts no valid
// UTF-8 sequence (overlong forms and surrogates included).
std::size_t PrintableLength(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return b0 >= 0x20 && b0 != 0x7F ? 1 : 0;
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
    least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if ((cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return length;
}

// A quoted path begins with ' (a quoted run), $ (escaped bytes) or \ (a lone
// quote): a path that begins so is quoted too, so that a reader can tell.
bool BeginsAsQuoted(std::string_view path) {
  return !path.empty() && (path[0] == '\'' || path[0] == '$' || path[0] == '\\');
}

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  char octal[8];
  std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
  out += octal;
}

}  // namespace

std::string ShownHostPath(std::string_view path) {
  bool plain = !BeginsAsQuoted(path);
  for (std::size_t i = 0; i < path.size() && plain;) {
    const std::size_t length = PrintableLength(path.substr(i));
    plain = length > 0;
    i += length;
  }
  if (plain) return std::string(path);
  std::string out;
  bool quoted = false;   // inside '...'
  bool escaped = false;  // inside $'...'
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = PrintableLength(path.substr(i));
    if (length == 0) {
      if (quoted) out += '\'';
      quoted = false;
      if (!escaped) out += "$'";
      escaped = true;
      AppendEscaped(out, static_cast<unsigned char>(path[i]));
      ++i;
      continue;
    }
    if (escaped) out += '\'';
    escaped = false;
    if (path[i] == '\'') {
      // A quote ends the quoted run and stands escaped on its own.
      if (quoted) out += '\'';
      quoted = false;
      out += "\\'";
    } else {
      if (!quoted) out += '\'';
      quoted = true;
      out.append(path.substr(i, length));
    }
    i += length;
  }
  if (quoted || escaped) out += '\'';
  return out;
}

}  // namespace qb
