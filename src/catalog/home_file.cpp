#include "catalog/home_file.h"

#include "platform/dos_services.h"

namespace qb {

std::string HomeFile(std::string_view home, std::string_view name) {
  std::string path(home);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  // The program's own files are found whatever the case of their names on disk.
  return ResolveHostPath(path);
}

}  // namespace qb
