// The collection as a DAT file: one game per catalogued diskette, named as
// the disk, its image file as the one rom with the image's size, CRC-32,
// MD5 and SHA-1. Such a DAT is what `match` reads back to tell each image
// again, and what other collection tools check a set of images against.
#pragma once

#include <cstddef>
#include <vector>

#include "collection/dat_file.h"
#include "collection/text_output.h"
#include "index/collection_index.h"

namespace qb {

struct CollectionDatCount {
  std::size_t games = 0;
  // Catalog disks left out: not current in the index, or without a hashed
  // image (a folder, a device not read whole, a disk added with --no-hash).
  std::size_t leftOut = 0;
};

// disks are the catalog's disks as given to view (names in code page 437,
// as the catalog holds them), in catalog order.
Result<CollectionDatCount> WriteCollectionDat(IndexView& view,
                                              const std::vector<CatalogDisk>& disks,
                                              const DatHeader& header, ChunkSink sink);

}  // namespace qb
