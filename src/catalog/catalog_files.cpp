#include "catalog/catalog_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "catalog/catalog_format.h"

namespace qb {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

bool IsCatalogName(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 8) return false;
  return SameLetters(name.substr(dot + 1), extension);
}

}  // namespace

std::vector<std::string> ListCatalogFiles(const std::string& home, std::string_view extension) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(home.empty() ? fs::path(".") : fs::path(home), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsCatalogName(name, extension) || name == kTempCatalogName) continue;
    std::error_code statError;
    const fs::file_status status = it->status(statError);
    if (statError || !fs::is_regular_file(status)) continue;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CatalogFileExists(const std::string& home, std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path folder = home.empty() ? fs::path(".") : fs::path(home);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / std::string(name), ec))) return true;
  if (ec && ec != std::errc::no_such_file_or_directory) return true;
  fs::directory_iterator it(folder, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (SameLetters(it->path().filename().string(), name)) return true;
  }
  return static_cast<bool>(ec);
}

}  // namespace qb
