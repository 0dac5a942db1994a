// The catalogs in the program's home that the user can pick from: for Switch
// Database the "*.QX7" files, for the conversion the older "*.QXK" ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr std::string_view kCatalogExtension = "QX7";
inline constexpr std::string_view kOldCatalogExtension = "QXK";

// The names of the plain, writable files in home whose name is a DOS name
// (1 to 8 characters, a dot, the extension, in any case) with the given
// extension, sorted by name, every one of them. Folders, hidden (dot) files,
// read-only files and the scratch catalog of a rebuild are left out. Empty
// when the folder cannot be read.
std::vector<std::string> ListCatalogFiles(const std::string& home, std::string_view extension);

// True when home holds anything named name in any case of its letters (DOS
// names are the same in either case), or when that cannot be ruled out.
bool CatalogFileExists(const std::string& home, std::string_view name);

}  // namespace qb
