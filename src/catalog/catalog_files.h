// The catalogs in the program's home that the user can pick from: for Switch
// Database the "*.QX7" files, for the conversion the older "*.QXK" ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr std::string_view kCatalogExtension = "QX7";
inline constexpr std::string_view kOldCatalogExtension = "QXK";

// True when name is a plain 8.3 name of a file in the home: 1 to 8
// characters, optionally a dot and 1 to 3 more, none of them a control
// character or one that a file name may not hold ("/", "\\", ":", a second
// dot, ...). Nothing else is ever opened or created as a catalog, so no
// catalog name can lead outside the home.
bool IsPlainFileName(std::string_view name);

// True when name is the scratch catalog's in any case of its letters: the
// file lookup would find that file under it.
bool IsScratchName(std::string_view name);

// Empty when name may be a catalog's name; else why not, as a message:
// "Cannot use the name NAME for a database: ...". The names of the
// program's other files in its home (FindOwnFileName) are never a catalog's.
std::string UnusableCatalogName(std::string_view name);

// The names of the plain, writable files in home whose name is a plain file
// name (IsPlainFileName) with the given extension in any case, sorted by
// name, every one of them. Folders, hidden (dot) files, read-only files and
// the scratch catalog of a rebuild are left out. Empty when the folder cannot
// be read.
std::vector<std::string> ListCatalogFiles(const std::string& home, std::string_view extension);

// Keeps the file home/name under a new name that takes the place of no file
// and that no catalog list shows: its base name with the extension D01, D02,
// ... D99, the first that is free. The new name, or empty when none could be
// given (error then holds the errno, or EEXIST when every one is taken).
std::string KeepUnderFreeName(const std::string& home, std::string_view name, int& error);

// True when home holds anything named name in any case of its letters (DOS
// names are the same in either case), or when that cannot be ruled out.
bool CatalogFileExists(const std::string& home, std::string_view name);

}  // namespace qb
