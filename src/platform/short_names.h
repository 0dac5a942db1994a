// DOS 8.3 names: which host names are valid as they stand, the aliases of
// the others, and the match of a directory search pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// True when a and b name one file for the lookup of a name in a folder:
// equal but for the case of the letters a-z.
bool SameFileName(std::string_view a, std::string_view b);

// The code page 437 bytes of a UTF-8 host name; nothing when the name is not
// valid UTF-8 or holds a character that code page 437 has no code for.
std::optional<std::string> HostNameToCp437(std::string_view host);

// True when text is valid UTF-8 throughout.
bool IsUtf8Text(std::string_view text);

// True when text (code page 437, either case) is a DOS name as it stands:
// 1-8 name characters, optionally a dot and 1-3 more, none that DOS refuses.
bool IsShortName(std::string_view text);

// The DOS name of a host name, from that name alone, so that it never
// changes with the other entries of its folder: a name that is a valid 8.3
// name in code page 437 shows as itself upper-cased; any other shows as an
// alias of up to two of its characters, "~", five characters of a hash of
// the whole name, and up to three characters of its extension
// ("Report final.doc" as "RE~xxxxx.DOC"). Two host names of one folder can
// come out alike (equal but for case, or one's alias the other's own name):
// the folder then lists both under that name.
std::string ShortName(std::string_view host);
// The alias of a host name even when it is a valid DOS name: the name a
// folder takes when an entry before it already shows under its ShortName.
std::string AliasName(std::string_view host);

// True when the DOS search pattern ("*.*", "A?.TXT", "*") finds name. Both
// are compared as 11-character directory entry names, "?" matching any
// character or the blank padding, letters of either case alike.
bool MatchesSearch(std::string_view pattern, std::string_view name);

}  // namespace qb
