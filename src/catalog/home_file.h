// Names of the files the program keeps for itself, all in its home folder.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// home + "/" + name; just name when home is empty (the current folder).
std::string HomeFile(std::string_view home, std::string_view name);

}  // namespace qb
