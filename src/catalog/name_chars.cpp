/*
 * Scans the text once per forbidden character, in the set's order, and reports the first one
 * found.
 */
#include "catalog/name_chars.h"

namespace qb {

int CheckNameChars(std::string_view text) {
  for (std::size_t k = 0; k < kForbiddenChars.size(); ++k) {
    if (text.find(kForbiddenChars[k]) != std::string_view::npos) return static_cast<int>(k) + 1;
  }
  return 0;
}

}  // namespace qb
