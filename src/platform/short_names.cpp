#include "platform/short_names.h"

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/text.h"

namespace qb {

namespace {

bool IsNameByte(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Decodes one UTF-8 sequence at text[i]; false when malformed.
bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  if (b0 < 0x80) {
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    cp = b0 & 0x1F;
    extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    cp = b0 & 0x0F;
    extra = 2;
  } else if ((b0 & 0xF8) == 0xF0) {
    cp = b0 & 0x07;
    extra = 3;
  } else {
    return false;
  }
  if (i + extra >= text.size()) return false;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  i += 1 + extra;
  return true;
}

// The character an alias uses for one host character: itself upper-cased
// when DOS accepts it, "_" otherwise; 0 to leave it out (blanks).
char AliasChar(char32_t cp) {
  if (cp == ' ') return 0;
  if (cp < 0x80) {
    const auto c = static_cast<unsigned char>(cp);
    if (!IsNameByte(c)) return '_';
    return UpperCased(static_cast<char>(c));
  }
  const auto code = UnicodeToCp437(cp);
  return code && *code >= 0x80 ? static_cast<char>(*code) : '_';
}

// FNV-1a over the bytes: the same name gives the same hash on every run
// and every machine.
std::uint32_t NameHash(std::string_view host) {
  std::uint32_t hash = 2166136261u;
  for (const char c : host) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

bool IsUtf8Text(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!NextCodePoint(text, i, cp)) return false;
  }
  return true;
}

std::string AliasName(std::string_view host) {
  // Split the host name at its last dot (leading dots do not count).
  std::size_t start = host.find_first_not_of('.');
  if (start == std::string_view::npos) start = host.size();
  std::size_t dot = host.rfind('.');
  if (dot == std::string_view::npos || dot < start) dot = host.size();
  auto convert = [](std::string_view part, std::size_t limit) {
    std::string out;
    std::size_t i = 0;
    while (i < part.size() && out.size() < limit) {
      char32_t cp = 0;
      if (!NextCodePoint(part, i, cp)) {
        ++i;
        out += '_';
        continue;
      }
      if (cp == '.') continue;
      if (const char c = AliasChar(cp)) out += c;
    }
    return out;
  };
  std::string name = convert(host.substr(start, dot - start), 2);
  if (name.empty()) name = "_";
  // Five characters of 5 bits each: two names of one folder that share
  // their first characters and extension meet in one case in 33 million.
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::uint32_t hash = NameHash(host);
  name += '~';
  for (int k = 0; k < 5; ++k, hash >>= 5) name += kDigits[hash & 31];
  const std::string ext = dot < host.size() ? convert(host.substr(dot + 1), 3) : "";
  if (!ext.empty()) name += "." + ext;
  return name;
}

namespace {

// The 11-character directory entry form of a name or pattern.
std::string EntryForm(std::string_view text) {
  std::string out(11, ' ');
  if (text == "." || text == "..") {
    out.replace(0, text.size(), text);
    return out;
  }
  std::size_t i = 0;
  auto fill = [&](std::size_t first, std::size_t width) {
    std::size_t k = 0;
    while (i < text.size() && text[i] != '.') {
      const char c = text[i++];
      if (c == '*') {
        while (k < width) out[first + k++] = '?';
        continue;
      }
      if (k < width) out[first + k++] = UpperCased(c);
    }
  };
  fill(0, 8);
  if (i < text.size() && text[i] == '.') {
    ++i;
    fill(8, 3);
  }
  return out;
}

}  // namespace

bool SameFileName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperCased(a) == UpperCased(b);
}

std::optional<std::string> HostNameToCp437(std::string_view host) {
  std::string out;
  std::size_t i = 0;
  while (i < host.size()) {
    char32_t cp = 0;
    if (!NextCodePoint(host, i, cp)) return std::nullopt;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const auto code = UnicodeToCp437(cp);
    if (!code || *code < 0x80) return std::nullopt;
    out += static_cast<char>(*code);
  }
  return out;
}

bool IsShortName(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view name = text.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (name.empty() || name.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (std::string_view part : {name, ext}) {
    for (char c : part) {
      if (!IsNameByte(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

std::string ShortName(std::string_view host) {
  const auto cp = HostNameToCp437(host);
  if (cp && IsShortName(*cp)) return UpperCased(*cp);
  return AliasName(host);
}

bool MatchesSearch(std::string_view pattern, std::string_view name) {
  // Every name: the search each walk makes in every folder.
  if (pattern == "*.*") return true;
  const std::string p = EntryForm(pattern);
  const std::string n = EntryForm(name);
  for (std::size_t k = 0; k < 11; ++k) {
    if (p[k] != '?' && p[k] != n[k]) return false;
  }
  return true;
}

}  // namespace qb
