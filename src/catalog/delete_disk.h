// Taking one disk out of the catalog file. Its slot becomes free and its file
// list and comments stay in the file as dead space, until a compress drops
// them.
#pragma once

#include "catalog/catalog.h"

namespace qb {

// Adds the lengths of the disk's comments to deadCommentBytes, marks the
// slot holding its name deleted and adds its fileCount to deadEntries. The
// disk table is not reloaded: a caller deleting several disks loads once
// after the last.
CatalogResult DeleteDisk(Catalog& catalog, const DiskRecord& disk);

}  // namespace qb
