/*
 * Decides whether a catalogued name names a root file only.
 */
#include "reading/root_file_name.h"

namespace qb {

bool IsRootFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 keeps the NUL in the set; the literal alone would end before it.
  return name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

}  // namespace qb
