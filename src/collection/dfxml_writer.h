// The collection as Digital Forensics XML (DFXML), the form disk-image tools
// and digital archives exchange: one document per catalog, one
// diskimageobject per current disk with its image's size and digests, its
// FAT volume, and a fileobject per file (path, size, DOS time, byte runs in
// the image where the index has them, MD5 and SHA-1). What DFXML has no
// element for (the disk name, the source, CRC-32s, DOS attributes, long
// names, bad sectors) goes into elements of the program's own namespace
// (kQuillBoxXmlNamespace), which the DFXML schema lets any tool pass over.
// Written entry by entry: a catalog of any size in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/text_output.h"
#include "index/collection_index.h"

namespace qb {

inline constexpr char kQuillBoxXmlNamespace[] = "urn:x-quillbox:dfxml";

struct DfxmlCreator {
  std::string catalogName;  // for dc:title
  std::string programVersion;
  std::string commandLine;  // empty: left out
  std::string startTime;    // xs:dateTime ("2026-12-13T22:23:46Z"); empty: left out
};

struct DfxmlCount {
  std::size_t disks = 0;
  std::size_t files = 0;
  std::size_t leftOut = 0;  // catalog disks not current in the index
};

// disks as given to view (names in code page 437), in catalog order.
Result<DfxmlCount> WriteCollectionDfxml(IndexView& view, const std::vector<CatalogDisk>& disks,
                                        const DfxmlCreator& creator, ChunkSink sink);

// An entry's DOS date and time as xs:dateTime without a zone
// ("2012-04-07T08:13:06"), as DOS kept local time; empty when they are no
// moment (month 0, hour 25...).
std::string DosDateTimeText(std::uint16_t date, std::uint16_t time);

}  // namespace qb
