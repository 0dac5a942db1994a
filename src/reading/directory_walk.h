// The walk over a diskette's directory tree that produces its catalog list.
#pragma once

#include <string>
#include <vector>

#include "command/root_files.h"
#include "command/session.h"

namespace qb {

// The most entries one diskette can have: the catalog keeps the count in 16 bits.
inline constexpr int kMaxDiskEntries = 32767;

enum class WalkEnd {
  kComplete,        // every folder was walked, or those that could not be are in unreadable
  kTooManyEntries,  // the walk stopped once entries held more than kMaxDiskEntries
  kReadError,       // the directory at path itself could not be read
};

// Adds to entries (12-character names) what the directory at path ("A:\" or
// "A:\UTIL\", ending in "\") and every directory below it hold: first the
// directory's catalogued files (plain ones and those with the archive
// attribute) in name order, each archive followed by its members when
// archiveOption is on, then each subdirectory's entries in the drive's order,
// "." and ".." skipped.
//
// A diskette may be readable only in part. A directory below path that the
// drive cannot read is left out, one that holds damaged entries (which the
// drive leaves out) is listed without them, and both are added to
// unreadable (when given), as "A:\SUB\", in walk order. A folder whose name
// is no plain name (it would lead back to a folder on the way) is not
// walked and the folder holding it is added; one whose search pattern would
// be longer than the drive reads is not walked and is added itself. The
// walk thus ends every branch, so it always ends. An archive that cannot be
// read adds what was read of it.
//
// rootFiles, when given, receives the positions in entries of the files of
// the directory at path itself (not its archives' members, not the entries
// of its subdirectories).
WalkEnd WalkDirectory(Session& session, const std::string& path, bool archiveOption,
                      std::vector<std::string>& entries,
                      std::vector<std::string>* unreadable = nullptr,
                      std::vector<std::size_t>* rootFiles = nullptr);

// The diskette in the data drive walked as Add/Update walks it, for placing
// catalogued entries on it.
DiskWalkEnd WalkDataDisk(Session& session, DiskListing& listing);

}  // namespace qb
