#include "reading/list_directory.h"

namespace qb {

int ListDirectory(DosServices& dos, std::string_view pattern, int attribute, int mask,
                  std::vector<std::string>& names) {
  names.clear();
  int result = dos.FindFirst(pattern, attribute);
  while (result == dos::kOk) {
    std::string name(12, ' ');
    dos.FoundName(name);
    const int found = dos.FoundAttribute();
    if (found == 0 || (found & mask) != 0) names.push_back(std::move(name));
    result = dos.FindNext();
  }
  return result;
}

int ListDirectoryTwice(DosServices& dos, std::string_view pattern, Listing& first,
                       Listing& second) {
  first.names.clear();
  second.names.clear();
  // Found by the joint search means found by one of the two.
  int result = dos.FindFirst(pattern, first.attribute | second.attribute);
  while (result == dos::kOk) {
    std::string name(12, ' ');
    dos.FoundName(name);
    const int found = dos.FoundAttribute();
    for (Listing* listing : {&first, &second}) {
      if (dos::FoundBySearch(found, listing->attribute) &&
          (found == 0 || (found & listing->mask) != 0))
        listing->names.push_back(name);
    }
    result = dos.FindNext();
  }
  return result;
}

}  // namespace qb
