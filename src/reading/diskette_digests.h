// The digests of a diskette taken while it is read, and its bad sectors:
// the image file as stored (a raw one searched for the bad-sector filler in
// the same pass), a decoded image's sectors, every file's contents, and
// where each file lies in the image, to flag those that touch a bad sector.
#pragma once

#include <optional>
#include <string>

#include "platform/dos_services.h"
#include "platform/host_file_stamp.h"
#include "reading/diskette_entry.h"

namespace qb {

// Fills the digests of contents (walked already) from the diskette held in
// the drive whose root is root ("A:\"), mapped to hostPath. Without hashes,
// only where the files lie and the bad sectors met so far. A file or image
// that cannot be read is left without digests; nothing here fails the read.
// The image's digests and size are of the bytes of one pass through one
// open file; the stamp of that file as it was once read whole comes back
// (none when no image file was hashed), for the caller to tell whether it
// is the file it stamped, unchanged.
[[nodiscard]] std::optional<HostFileStamp> TakeDigests(DosServices& dos, const std::string& root,
                                                       const std::string& hostPath, bool hashes,
                                                       DisketteContents& contents);

}  // namespace qb
