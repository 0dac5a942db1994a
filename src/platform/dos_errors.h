// How a failed host call reads as a DOS result code.
#pragma once

namespace qb {

// The DOS code for errno value err. writing tells an I/O error while writing
// (29 write fault) from one while reading (23 data error).
int DosCodeFromErrno(int err, bool writing = false);

}  // namespace qb
