// The disk name an unlabelled diskette gets from its file or folder name.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// The base name of path without its extension, upper-cased, without the
// characters a label may not hold (nor those code page 437 lacks) and the
// blanks before the first other one, cut to 11 characters; code page 437.
// Empty when nothing is left.
std::string LabelFromName(std::string_view path);

}  // namespace qb
