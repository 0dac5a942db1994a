/*
 * Shows at once, in the session's message box, the kind and blank-trimmed name of each archive a
 * diskette read enters.
 */
#include "command/extracting_notice.h"

#include <string>

#include "command/command_io.h"

namespace qb {

void ExtractingNotice::ArchiveEntered(const DisketteEntry& archive, std::string_view kind) {
  ShowAtOnce(session_, "Extracting filenames from " + std::string(kind) + " file " +
                           WithoutTrailingBlanks(archive.name) + ".");
}

}  // namespace qb
