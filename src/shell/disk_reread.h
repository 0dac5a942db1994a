// A catalogued diskette read again from where the index says it was read,
// or from the shelf, for the shell's index, hash and verify: the disks
// named on the command line, and one diskette's rows as read now.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/index_upkeep.h"
#include "command/shelf.h"
#include "platform/dos_services.h"
#include "shell/index_reading.h"
#include "shell/shell_options.h"

namespace qb {

// The disks a command reads again: the index view of its catalog and the
// catalog's places of the disks named (as typed, any case; all of them
// when none is named).
struct ChosenDisks {
  ShellIndexView seen;
  std::vector<std::size_t> orders;
};

// Opens the catalog of options for reading and its index, as the listing
// commands do. None, with a word from command on standard error, when
// either cannot be used or a name is no catalogued disk.
std::optional<ChosenDisks> ChooseIndexedDisks(ShellSession& shell, const ShellOptions& options,
                                              std::string_view command,
                                              AfterDamage after = AfterDamage::kStop);

// The shelf of --shelf, walked when a disk is first looked for on it.
class RereadShelf {
 public:
  explicit RereadShelf(std::vector<std::string> folders) { shelf_.SetFolders(std::move(folders)); }
  bool inUse() const { return shelf_.inUse(); }
  std::vector<std::string> PathsOf(const std::string& disk);

 private:
  Shelf shelf_;
};

struct Reread {
  std::optional<DisketteRows> rows;  // none when it could not be read or is another disk
  bool sameList = false;             // the rows are of the catalog's list of key
  bool otherDiskette = false;        // path holds a diskette of another label
  std::string problem;               // why not, for the user
};

// Reads the diskette at path as the disk key, whose list in the catalog
// has the fingerprint list. A diskette labelled other than key is never
// taken for it. Its list was read with or without the archives' members:
// either may give the catalog's list again, archivesFirst first. When
// neither does, the rows of the first reading. The rows carry key.
Reread ReadAgain(DosServices& dos, const CatalogDisk& key, Fingerprint list,
                 const std::string& path, bool archivesFirst, bool hashes);

// Which reading of a diskette will do.
enum class RereadWanted {
  kSameList,  // only one that gives the catalog's list
  kAnyList,   // the diskette at recorded as it is now, else one on the shelf
};

struct FoundAgain {
  std::optional<DisketteRows> rows;  // none when no reading would do
  bool sameList = false;             // the rows are of the catalog's list
  std::string path;                  // where the rows were read
  bool fromShelf = false;
  bool recordedGone = false;   // nothing is at the recorded path, or not what was read there
  bool otherDiskette = false;  // a path tried holds a diskette of another label
  std::string problem;         // why no rows, for the user
  std::string placeChanged;    // why the recorded path no longer leads to it
};

// Why the index's record of where a disk was read from no longer leads to
// it: the path now holds another kind of thing, or, for a folder, another
// folder (device and inode) than the one read; empty when it may.
std::string RecordedPlaceChanged(const IndexedDisk& recorded);

// Reads the diskette of key again: from where recorded (null when not
// known) says it was read, while that is still what was read there (else
// the diskette counts as gone from there), then from the shelf's diskettes
// of its name, as wanted says.
FoundAgain ReadFromRecordOrShelf(DosServices& dos, const CatalogDisk& key, Fingerprint list,
                                 const IndexedDisk* recorded, RereadShelf& shelf,
                                 bool archivesFirst, bool hashes, RereadWanted wanted);

}  // namespace qb
