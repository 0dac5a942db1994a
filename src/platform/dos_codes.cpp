/*
 * Decides whether a DOS directory search attribute lets the search find an entry.
 */
#include "platform/dos_codes.h"

namespace qb {

bool dos::FoundBySearch(int entryAttribute, int searchAttribute) {
  constexpr int kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory;
  const int special = entryAttribute & kSpecial;
  return special == 0 || (special & searchAttribute) != 0;
}

}  // namespace qb
