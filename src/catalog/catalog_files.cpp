/*
 * Decides which names a catalog file may have and finds catalog files in the home folder. A plain
 * name has a base of 1 to 8 characters and an optional extension of 1 to 3, free of control and
 * forbidden characters. Listing and existence checks use std::filesystem with error codes, so they
 * never throw. Names are compared with SameFileName throughout.
 */
#include "catalog/catalog_files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "catalog/catalog_format.h"
#include "catalog/home_file.h"
#include "catalog/name_chars.h"
#include "platform/file_commit.h"
#include "platform/short_names.h"

namespace qb {

namespace {

// A part of a plain name: none of the characters a name may not hold (the
// dot among them) and no control character.
bool IsPlainPart(std::string_view part, std::size_t longest) {
  // Empty parts fail, so "NAME." and ".DAT" are refused. Bytes 0 to 31 and 127 count as control
  // characters.
  if (part.empty() || part.size() > longest) return false;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || kForbiddenChars.find(c) != std::string_view::npos) return false;
  }
  return true;
}

// A catalog name needs a dot, must be plain, and its extension must match; with extension DAT,
// FOO.DAT passes and FOO fails for lack of a dot.
bool IsCatalogName(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.find('.');
  return dot != std::string_view::npos && IsPlainFileName(name) &&
         SameFileName(name.substr(dot + 1), extension);
}

// A name as a message shows it: a hostile one may be of any length.
std::string Shown(std::string_view name) {
  // Names over 24 characters are cut to their first 24 plus "...".
  constexpr std::size_t kLongest = 24;
  return name.size() <= kLongest ? std::string(name)
                                 : std::string(name.substr(0, kLongest)) + "...";
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsPlainPart(name, 8);
  return IsPlainPart(name.substr(0, dot), 8) && IsPlainPart(name.substr(dot + 1), 3);
}

bool IsScratchName(std::string_view name) { return SameFileName(name, kTempCatalogName); }

// The reason a name cannot be used, or empty text when it can. An own file's name is refused
// unless that entry is marked as a catalog.
std::string UnusableCatalogName(std::string_view name) {
  // A catalog of another own file's name would be read or written as that file.
  if (const OwnFileName* own = FindOwnFileName(name); own != nullptr && !own->catalog)
    return "Cannot use the name " + Shown(name) + " for a database: it is " +
           std::string(own->what) + ".";
  if (!IsPlainFileName(name))
    return "Cannot use the name " + Shown(name) + " for a database: not a plain 8.3 file name.";
  return {};
}

std::vector<std::string> ListCatalogFiles(const std::string& home, std::string_view extension) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // An empty home means the current folder. A failed open leaves ec set, so the loop never runs
  // and the list is empty.
  fs::directory_iterator it(home.empty() ? fs::path(".") : fs::path(home), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsCatalogName(name, extension) || IsScratchName(name)) continue;
    std::error_code statError;
    const fs::file_status status = it->status(statError);
    if (statError || !fs::is_regular_file(status)) continue;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) continue;
    names.push_back(name);
  }
  // Sorted, so the order never depends on the folder's order.
  std::sort(names.begin(), names.end());
  return names;
}

// Renames name to base.D01 up to base.D99, taking the first free one; FOO.DAT goes to FOO.D01, or
// to FOO.D02 when FOO.D01 exists. EEXIST from the move tries the next number; any other error
// gives empty text with error set, and all 99 taken gives empty text with EEXIST.
std::string KeepUnderFreeName(const std::string& home, std::string_view name, int& error) {
  const std::string base(name.substr(0, name.find('.')));
  error = EEXIST;
  for (int n = 1; n <= 99; ++n) {
    const std::string kept = base + (n < 10 ? ".D0" : ".D") + std::to_string(n);
    if (CatalogFileExists(home, kept)) continue;
    error = MoveToNewName(HomeFile(home, name), HomeFile(home, kept));
    if (error == 0) return kept;
    if (error != EEXIST) return {};
  }
  return {};
}

// Leans toward true: any failure other than not-found counts as existing. The exact path is
// checked without following links, so a dangling link counts; then each entry is compared by
// SameFileName.
bool CatalogFileExists(const std::string& home, std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path folder = home.empty() ? fs::path(".") : fs::path(home);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / std::string(name), ec))) return true;
  if (ec && ec != std::errc::no_such_file_or_directory) return true;
  fs::directory_iterator it(folder, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (SameFileName(it->path().filename().string(), name)) return true;
  }
  // An error part way through the scan reports true.
  return static_cast<bool>(ec);
}

}  // namespace qb
