// Reading one diskette into a list of entries, as Add/Update and the shell's
// add read it: the mark before, the walk, the free space, the mark after.
// Nothing is shown and nothing asked; events tells the caller what happens.
#pragma once

#include <string>

#include "platform/dos_services.h"
#include "platform/host_file_stamp.h"
#include "platform/result.h"
#include "reading/diskette_entry.h"
#include "reading/read_events.h"

namespace qb {

// Why a read gave no list: the code of its error.
namespace read_error {
// The root could not be read, or the diskette is not the one meant or
// changed during the read. The message is what the drive can tell of why
// (DosServices::DriveProblem), often nothing, or that the file, folder or
// device behind the drive changed while it was read.
inline constexpr int kUnreadable = 1;
// More entries than a slot can count.
inline constexpr int kTooManyEntries = 2;
}  // namespace read_error

struct ReadingOptions {
  // The label (without trailing blanks) the diskette must carry before and
  // after the walk; a diskette swapped while it was read would be filed as
  // a mixture of two.
  std::string label;
  // The archive members too.
  bool archives = false;
  // The stamp of the drive's host file taken before the drive was first
  // opened, by a caller that opens it before the read (else the read takes
  // one before it opens the drive). Any change of it by the end of the read
  // (walk and digests) fails the read; a settled file with the same stamp
  // after it is the same diskette, and its mark is not read again.
  const HostFileStamp* stampBeforeOpen = nullptr;
  // The digests of the image and of every file's contents
  // (reading/diskette_digests.h); bad sectors are noted either way.
  bool hashes = false;
};

// Walks the diskette in the drive whose root is root ("A:\") as Add/Update
// does. The walk reads one opened volume (DosServices::HoldDrive) and the
// mark after it is read from the drive afresh; a caller that holds the drive
// already passes its hold, which ends here, after the walk, and the stamp
// it took before opening the drive.
Result<DisketteContents> ReadDiskette(DosServices& dos, const std::string& root,
                                      const ReadingOptions& options, ReadEvents& events,
                                      DriveHold callerHold = {});

}  // namespace qb
