// Restore Files: copies chosen catalogued files back from their diskettes
// into a folder, asking for each diskette in turn (in disk-name order) and
// checking its label before copying from its root.
#pragma once

#include <string>
#include <string_view>

#include "catalog/session.h"

namespace qb {

void RestoreFiles(Session& session);

// Bytes the selection needs per catalogued file: the table row, its mark and
// its place in the restore list.
inline constexpr long long kRestoreBytesPerFile = 58;

// True when a catalogued name names a file in the root of the diskette and
// nothing else: not empty, no "\" or "/", no NUL, not "." or "..". Archive
// members keep paths ("../../x"), which must never lead a copy elsewhere.
bool IsRootFileName(std::string_view name);

}  // namespace qb
