// A directory listing through the directory search: the names of the entries
// a pattern and an attribute find, filtered by an attribute mask.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"
#include "reading/diskette_entry.h"

namespace qb {

// names becomes the names (12 characters each, blank-padded, in the drive's
// order) of the entries the search for pattern and attribute finds whose
// attribute byte is 0 or shares a bit with mask; every one of them, however
// many. Returns the search's final code: 18 at the normal end, or the code of
// a search that failed (an empty pattern gives 2).
[[nodiscard]] int ListDirectory(DosServices& dos, std::string_view pattern, int attribute, int mask,
                                std::vector<std::string>& names);

// One listing as ListDirectory makes it: its attribute and mask, and the
// entries, each with the name ListDirectory would give and what its
// directory entry tells (folder and archive left to the caller).
struct Listing {
  int attribute = 0;
  int mask = 0;
  std::vector<DisketteEntry> entries;
};

// Both listings from one directory search (with both attributes), each as
// ListDirectory would give it: a directory is read once instead of twice.
[[nodiscard]] int ListDirectoryTwice(DosServices& dos, std::string_view pattern, Listing& first,
                                     Listing& second);

}  // namespace qb
