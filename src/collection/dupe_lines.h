// Copies across the collection as lines: files of the same size and SHA-1
// on more than one diskette, and diskettes whose every file is elsewhere.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "collection/text_output.h"
#include "index/collection_index.h"

namespace qb {

// A group per content, the one that wastes most bytes first, a blank line
// between groups; a line per copy: "SIZE<TAB>SHA1<TAB>DISK<TAB>PATH".
// Files under minSize bytes are passed over. disks are the catalog's (names
// in code page 437), as given to the view.
Status WriteDupeLines(IndexView& view, const std::vector<CatalogDisk>& disks, std::int64_t minSize,
                      ChunkSink sink);

// A line per diskette whose every file also exists on other diskettes:
// "DISK<TAB>OTHER, OTHER" (the diskettes holding its files), and when some
// of them hold the very same files, a third field "identical to OTHER, ...".
Status WriteRedundantDiskLines(IndexView& view, const std::vector<CatalogDisk>& disks,
                               ChunkSink sink);

// The separator of the disk names in a line ("DISK1, DISK2").
inline constexpr std::string_view kDiskListSeparator = ", ";
inline constexpr std::string_view kIdenticalWords = "identical to ";

}  // namespace qb
