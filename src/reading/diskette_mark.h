// What tells the diskette in a drive: its label, and its mark (the label
// with the identity of the volume behind the drive).
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/result.h"

namespace qb {

// The label of the diskette in the drive whose root is root ("A:\"): its 11
// characters, blank-padded, or empty when it has none. A label of blanks is
// none: it names no diskette, and every such diskette would share one slot.
// Fails with the drive's code when the drive or diskette cannot be read;
// the message is then what the drive can tell of why (DriveProblem), often
// nothing.
Result<std::string> ReadDriveLabel(DosServices& dos, std::string_view root);

// What tells the diskette in a drive from another: its label and the
// identity of its volume (the image, device or folder behind the drive, and
// a FAT volume's serial number).
struct DisketteMark {
  std::string label;  // without trailing blanks
  VolumeIdentity volume;
  bool operator==(const DisketteMark&) const = default;
};

// The mark of the diskette in the drive whose root is root now. Fails as
// ReadDriveLabel when the drive cannot tell.
Result<DisketteMark> ReadDisketteMark(DosServices& dos, std::string_view root);

}  // namespace qb
