// DOS 8.3 names: which host names are valid as they stand, the NAME~N.EXT
// aliases of the others, and the match of a directory search pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// Upper-cases the letters a-z only; DOS leaves every other byte alone.
std::string UpperAscii(std::string_view text);

// True when a and b name one file for the lookup of a name in a folder:
// equal but for the case of the letters a-z.
bool SameFileName(std::string_view a, std::string_view b);

// The code page 437 bytes of a UTF-8 host name; nothing when the name is not
// valid UTF-8 or holds a character that code page 437 has no code for.
std::optional<std::string> HostNameToCp437(std::string_view host);

// True when text (code page 437, either case) is a DOS name as it stands:
// 1-8 name characters, optionally a dot and 1-3 more, none that DOS refuses.
bool IsShortName(std::string_view text);

// The DOS names of one folder's entries, given their host names in the order
// that decides who keeps a name (sorted): valid names upper-cased, the first
// of several names equal but for case keeps it, every other name gets a
// unique alias NAME~N.EXT that no valid name of the folder uses.
std::vector<std::string> ShortNames(const std::vector<std::string>& hosts);

// True when the DOS search pattern ("*.*", "A?.TXT", "*") finds name. Both
// are compared as 11-character directory entry names, "?" matching any
// character or the blank padding, letters of either case alike.
bool MatchesSearch(std::string_view pattern, std::string_view name);

}  // namespace qb
