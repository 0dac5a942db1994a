/*
 * Lists a directory through the find-first/find-next search, keeping entries whose attribute byte
 * is 0 or shares a bit with a mask. The two-listing form runs one search with both attributes ORed
 * together and files each found entry into every listing that qualifies for it.
 */
#include "reading/list_directory.h"

namespace qb {

int ListDirectory(DosServices& dos, std::string_view pattern, int attribute, int mask,
                  std::vector<std::string>& names) {
  names.clear();
  int result = dos.FindFirst(pattern, attribute);
  while (result == dos::kOk) {
    // FoundName fills a buffer that is already sized, so each name starts as 12 blanks.
    std::string name(12, ' ');
    dos.FoundName(name);
    const int found = dos.FoundAttribute();
    // An attribute of 0 always passes, whatever the mask; with mask 0x10, attributes 0 and 0x10
    // are kept and 0x20 is dropped.
    if (found == 0 || (found & mask) != 0) names.push_back(std::move(name));
    result = dos.FindNext();
  }
  // The loop stops at the first code other than kOk, and that code is returned unchanged.
  return result;
}

int ListDirectoryTwice(DosServices& dos, std::string_view pattern, Listing& first,
                       Listing& second) {
  first.entries.clear();
  second.entries.clear();
  // Found by the joint search means found by one of the two.
  int result = dos.FindFirst(pattern, first.attribute | second.attribute);
  while (result == dos::kOk) {
    const DirEntry& found = dos.FoundEntry();
    DisketteEntry entry;
    entry.name.assign(12, ' ');
    dos.FoundName(entry.name);
    entry.attribute = found.attribute;
    entry.size = found.size;
    entry.date = found.date;
    entry.time = found.time;
    entry.firstCluster = found.firstCluster;
    const int attribute = found.attribute;
    for (Listing* listing : {&first, &second}) {
      // The joint search can find entries that only the other listing asked for, so each listing's
      // own attribute is checked again; an entry that fits both is copied into both.
      if (dos::FoundBySearch(attribute, listing->attribute) &&
          (attribute == 0 || (attribute & listing->mask) != 0))
        listing->entries.push_back(entry);
    }
    result = dos.FindNext();
  }
  return result;
}

}  // namespace qb
