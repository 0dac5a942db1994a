// Names of the files the program keeps for itself, all in its home folder.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// home + "/" + name; just name when home is empty (the current folder).
std::string HomeFile(std::string_view home, std::string_view name);

// The path of the scratch catalog of a rebuild, exactly as it is named: it
// is never looked up in other letters, so a file of a similar name (a
// catalog an older version let the user make) is never emptied as scratch.
std::string ScratchCatalogFile(std::string_view home);

}  // namespace qb
