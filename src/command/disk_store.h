// Storing one diskette as read (reading/diskette_read.h) in the catalog
// without a word to the user: the steps that Add/Update and the shell's add
// share. The callers ask and tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "reading/diskette_read.h"

namespace qb {

// Where a diskette goes in the catalog: its own slot when its label is
// catalogued (with the list it has there), else a free slot; slotPos 0 when
// it is new and the catalog is full.
struct DiskPlace {
  std::int32_t slotPos = 0;
  bool known = false;
  std::vector<FileEntry> oldList;
};

// The slot of label (11 characters, blank-padded), or a free one; the old
// list is not read yet (ReadOldList).
Result<DiskPlace> FindDiskPlace(Catalog& catalog, const std::string& label);
// The list a known place holds now; empty for a new one.
Result<std::vector<FileEntry>> ReadOldList(Catalog& catalog, const DiskPlace& place);

// Writes contents as the diskette label (11 characters) into place: the
// entries appended, the comments of the old list carried over by file name,
// the slot written last in one write. Whatever fails, the diskette keeps its
// old list with every comment or has the new one with them. The slot as
// written.
Result<DiskSlot> StoreDiskette(Catalog& catalog, const DiskPlace& place, const std::string& label,
                               const DisketteContents& contents);

// Free bytes in K, halves to even; -1 when unknown or too large for a slot.
std::int16_t FreeK(std::int32_t freeBytes);

}  // namespace qb
