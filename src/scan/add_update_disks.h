// Add/Update Disk(s): reads diskettes into the catalog, one after another,
// until the user presses Esc.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command/session.h"

namespace qb {

enum class DiskReadOutcome {
  kWritten,         // entries, slot and comments are in the catalog file
  kDeclined,        // the user did not want a catalogued diskette read again
  kCatalogFull,     // a new diskette and no free slot
  kTooManyEntries,  // more entries than a slot can count
  kReservedLabel,   // the label is the name the catalog gives its free slots
  kCatalogFailed,   // the catalog file could not be read or written
  kReadFailed,      // the diskette's root could not be read, or it was swapped
  kIndexRefused,    // old index rows of the disk that would pass for the new
                    // list could not be marked out of date
};

// Reads the diskette in the data drive, whose label is label (11 characters),
// into the catalog: into its own slot when the label is catalogued (after the
// user confirms, unless session.silentReread is set), else into the first
// free slot; its entries are appended, the slot written, comments carried
// over by file name, and "Disk " + label + " added to" or " updated in" +
// " database O.K." + notice made the messageLine and shown. The catalog is
// not reloaded. Every outcome but kWritten and kDeclined plays the warning
// sound and leaves a message; no disk in the catalog changes unless the
// outcome is kWritten (a failure leaves at most unused entries at the end).
//
// A diskette that can be read only in part is written with what was read;
// the warning sound plays and the message names the places that could not
// be read (" Disk " + label + " added to database; could not read A:\SUB\.")
// instead of the O.K. and the notice; unreadable (when given) receives them.
// A diskette whose label or volume differs after the walk from before it
// (swapped while it was read) is not written: a read error.
//
// Delete File(s) calls this with silentReread set to read a diskette again
// after deleting files from it; unlabelled then says that the diskette
// carries no label and is the disk label by its file or folder name.
DiskReadOutcome ReadDiskIntoCatalog(Session& session, const std::string& label,
                                    std::string_view notice,
                                    std::vector<std::string>* unreadable = nullptr,
                                    bool unlabelled = false);

// The command. After each diskette the catalog is reloaded and
// redrawStatus, when given, draws the status window again.
void AddUpdateDisks(Session& session, const std::function<void()>& redrawStatus = {});

}  // namespace qb
