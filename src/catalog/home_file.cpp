#include "catalog/home_file.h"

namespace qb {

std::string HomeFile(std::string_view home, std::string_view name) {
  std::string path(home);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace qb
