// The walk over a diskette's directory tree that produces its catalog list.
#pragma once

#include <string>

#include "platform/dos_services.h"
#include "reading/diskette_entry.h"
#include "reading/read_events.h"

namespace qb {

// The most entries one diskette can have: the catalog keeps the count in 16 bits.
inline constexpr int kMaxDiskEntries = 32767;

enum class WalkEnd {
  kComplete,        // every folder was walked, or those that could not be are in unreadable
  kTooManyEntries,  // the walk stopped once entries held more than kMaxDiskEntries
  kReadError,       // the directory at path itself could not be read
};

// Adds to contents.entries what the directory at path ("A:\" or
// "A:\UTIL\", ending in "\") and every directory below it hold: first the
// directory's catalogued files (plain ones and those with the archive
// attribute) in name order, each archive followed by its members when
// archiveOption is on, then each subdirectory's entries in the drive's order,
// "." and ".." skipped. Each directory read is added to contents.folders as
// it is reached, path first, and each entry refers to its own.
//
// A diskette may be readable only in part. A directory below path that the
// drive cannot read is left out, one that holds damaged entries (which the
// drive leaves out) is listed without them, and both are added to
// contents.unreadable, as "A:\SUB\", in walk order. A folder whose name
// is no plain name (it would lead back to a folder on the way) is not
// walked and the folder holding it is added; one whose search pattern would
// be longer than the drive reads is not walked and is added itself. The
// walk thus ends every branch, so it always ends. An archive that cannot be
// read adds what was read of it.
//
// events hears of each entry, archive and unreadable place as the walk
// meets them.
WalkEnd WalkDirectory(DosServices& dos, const std::string& path, bool archiveOption,
                      DisketteContents& contents, ReadEvents& events);

}  // namespace qb
