// The file list of one disk, as View Data and the searches show it: the
// user moves over the files, Enter or Space shows a file's comment, and in
// the Filename and Comment searches steps on to the disk's next match.
#pragma once

#include <string_view>

#include "catalog/catalog.h"
#include "command/session.h"

namespace qb {

enum class BrowseMode { kView, kDiskname, kFilename, kComment };

// Shows the files of disk row diskRow (1-based) with the cursor on file
// selection until the user presses Esc. argument is the search argument of
// the Filename and Comment modes, firstMatch the disk's first matching file
// (1-based), where stepping starts over after the last match. A catalog
// that cannot be read ends the browse with its failure.
Status FileBrowser(Session& session, int diskRow, int selection, BrowseMode mode,
                   std::string_view argument, int firstMatch);

}  // namespace qb
