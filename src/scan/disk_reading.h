// Reading one diskette into the catalog without a word to the user: the
// steps that Add/Update and the shell's add share. The callers ask and tell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "command/session.h"
#include "platform/host_file_stamp.h"

namespace qb {

// Where a diskette goes in the catalog: its own slot when its label is
// catalogued (with the list it has there), else a free slot; slotPos 0 when
// it is new and the catalog is full.
struct DiskPlace {
  std::int32_t slotPos = 0;
  bool known = false;
  std::vector<FileEntry> oldList;
};

// label is 11 characters, blank-padded.
CatalogResult FindDiskPlace(Catalog& catalog, const std::string& label, DiskPlace& place);

// What a walk of the diskette in the data drive found.
struct DisketteContents {
  std::vector<std::string> entries;     // 12-character names, in walk order
  std::vector<std::string> unreadable;  // places that could not be read, "A:\SUB\"
  std::int16_t freeK = -1;              // -1 when unknown
};

enum class DisketteReadEnd {
  kRead,
  kReadFailed,      // the root could not be read, or the diskette changed during the walk
  kTooManyEntries,  // more entries than a slot can count
};

// Walks the diskette in the data drive as Add/Update does (the archive
// members too when archives is on). driveLabel (without trailing blanks) is
// the label the diskette must carry before and after the walk; a diskette
// swapped while it was read would be filed as a mixture of two. The walk
// reads one opened volume (DosServices::HoldDrive) and the mark after it is
// read from the drive afresh; a caller that holds the drive passes its
// hold, which ends here, after the walk. A caller
// that stamped the drive's host file before the drive was opened may pass
// the stamp: a settled file with the same stamp after the walk is the same
// diskette, and its mark is not read again.
DisketteReadEnd ReadDiskette(Session& session, const std::string& driveLabel, bool archives,
                             DisketteContents& contents,
                             const HostFileStamp* stampBeforeOpen = nullptr,
                             DriveHold callerHold = {});

// Writes contents as the diskette label (11 characters) into place: the
// entries appended, the comments of the old list carried over by file name,
// the slot written last in one write. Whatever fails, the diskette keeps its
// old list with every comment or has the new one with them.
CatalogResult StoreDiskette(Catalog& catalog, const DiskPlace& place, const std::string& label,
                            const DisketteContents& contents);

// Free bytes in K, halves to even; -1 when unknown or too large for a slot.
std::int16_t FreeK(std::int32_t freeBytes);

}  // namespace qb
