#include "catalog/home_file.h"

#include "catalog/catalog_format.h"
#include "platform/dos_services.h"

namespace qb {

namespace {

std::string Joined(std::string_view home, std::string_view name) {
  std::string path(home);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

std::string HomeFile(std::string_view home, std::string_view name) {
  // The program's own files are found whatever the case of their names on disk.
  return ResolveHostPath(Joined(home, name));
}

std::string ScratchCatalogFile(std::string_view home) { return Joined(home, kTempCatalogName); }

}  // namespace qb
