// The two orders of the slot table (by disk name, by free space). Every slot
// takes part, empty and deleted ones included, and the keys compare as bytes:
// by name the empty slots ("???????????") fall between names starting with a
// digit and names starting with a capital, deleted ones ("nullnullnul")
// after the capitals; by free space the right-justified texts order one-digit
// figures, then unknown ones, then two-, three- and four-digit figures, each
// group ascending and equal texts by disk name.
#pragma once

#include <array>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/sort_records.h"

namespace qb {

enum class SlotOrder { kByDiskName, kByFreeSpace };

// 21 characters padded with 3 blanks: by name diskName, listPos (4 bytes,
// little-endian), fileCount (2 bytes) and the free-space text (4); by free
// space the free-space text first, then the other three.
std::array<char, kSortKeySize> SlotSortKey(const DiskSlot& slot, SlotOrder order);

// Reorders the slots by their keys.
void SortSlots(std::vector<DiskSlot>& slots, SlotOrder order);

// Sorts the whole slot table of the open catalog, puts a copy of the file
// with the sorted table in place of the old one in one step (the old file or
// the new one, whole, whatever fails) and loads the catalog again.
CatalogResult SortCatalogSlots(Catalog& catalog, SlotOrder order);

}  // namespace qb
