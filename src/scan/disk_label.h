// The first steps of the diskette commands: asking for a diskette in the data
// drive and reading its label.
#pragma once

#include <string>

#include "catalog/session.h"

namespace qb {

// Clears the messageLine, asks the user to put a diskette into the data drive
// and repaints the dialog rows with the background. False when the user
// pressed Esc.
bool PromptForDisk(Session& session);

// label becomes the label of the diskette in the data drive, 11 characters,
// blank-padded, or empty when it has none (also when its label is all
// blanks). False when the drive or diskette cannot be read: the warning
// sound has played, the messageLine says so, the user has been told and the
// command ends.
bool ReadDataDiskLabel(Session& session, std::string& label);

// What tells the diskette in the data drive from another: its label and
// the identity of its volume (the image, device or folder behind the drive,
// and a FAT volume's serial number).
struct DisketteMark {
  std::string label;  // without trailing blanks
  VolumeIdentity volume;
  bool operator==(const DisketteMark&) const = default;
};

// mark becomes that of the diskette in the data drive now. False when the
// drive cannot tell; nothing is shown.
bool ReadDisketteMark(Session& session, DisketteMark& mark);

// Tells the user that the drive or diskette cannot be read: the warning
// sound, the messageLine and a notice that waits for Return.
void ReportDiskReadError(Session& session);

}  // namespace qb
