// The file selection of the commands that act on catalogued files on their
// diskettes (Restore Files, Delete File(s)): every catalogued file in a
// marking list, then a question before anything is done.
#pragma once

#include <string>

#include "command/session.h"
#include "ui/report_table.h"

namespace qb {

// What the selection tells the user: the notice above the list, and the
// question asked with the number of marked files between its two parts.
struct FileChoice {
  std::string notice;
  std::string askBefore;  // " Proceed to restore"
  std::string askAfter;   // " file(s) (Y/N)? "
};

// Checks that the catalog has disks (CatalogHasDisks) and that the
// selection fits in memory (FileSelectionFits), lists every catalogued file
// for marking and asks to go on. The marked files as ChosenFiles keys, one
// diskette's files together; empty after Esc, when nothing was marked, when
// the answer was not Y, or when the catalog could not be read (the command
// has failed then).
ReportTable ChooseFiles(Session& session, const FileChoice& choice);

}  // namespace qb
