// Asking the user for a diskette label and writing it onto the diskette in
// the data drive.
#pragma once

#include <string>
#include <string_view>

#include "command/session.h"
#include "ui/input_dialog.h"

namespace qb {

// The question for a diskette that has no label.
inline const std::string kNoLabelPrompt =
    " This disk has no internal label.  Please enter it here " + std::string(kInputArrow);

struct LabelEntry {
  bool failed = true;
  std::string label;  // the label written, blank-padded to 11 characters
};

// Tests that the diskette in the data drive can be written, asks for a label
// with prompt, checks it (not empty, none of the forbidden characters; both
// refused with a message and asked again) and writes it upper-cased and
// without leading blanks onto the diskette. failed for Esc ("Disk label function cancelled."), a
// diskette that cannot be written ("This disk is write protected.  Remove write protect and try
// again.", or the drive's sentence for a damaged diskette) and a failed label write (no
// message).
LabelEntry EnterDiskLabel(Session& session, std::string_view prompt);

// The scratch file of the write test, attempt 0, 1, ...: the test takes the
// first one the root does not hold, so it never touches a file of the user's.
std::string WriteTestFileName(int attempt);

// True when an empty file can be created in the data drive's root (and is
// removed again).
bool DataDiskWritable(Session& session);

}  // namespace qb
