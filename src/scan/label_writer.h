// Writes or removes the volume label of a drive.
#pragma once

#include <string_view>

#include "platform/dos_services.h"

namespace qb {

// drive: a drive letter, or empty for the current drive. label: cut or padded
// with blanks to 11 characters; empty removes the label. result: 0 when done;
// -1 for a label holding "?" or "*" (the drive is not touched), else the code
// of the step that failed. The drive's current directory is the same
// afterwards; the label is written from its root.
void SETLABEL(DosServices& dos, std::string_view drive, std::string_view label, int& result);

}  // namespace qb
