// Names of the files the program keeps for itself, all in its home folder
// (HomeFile itself is platform's: other stores beside the catalog use it).
#pragma once

#include <string>
#include <string_view>

#include "platform/home.h"

namespace qb {

// The path of the scratch catalog of a rebuild, exactly as it is named: it
// is never looked up in other letters, so a file of a similar name (a
// catalog an older version let the user make) is never emptied as scratch.
std::string ScratchCatalogFile(std::string_view home);

}  // namespace qb
