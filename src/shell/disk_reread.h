// A catalogued diskette read again from where the index says it was read,
// for the shell's index, hash and verify: the disks named on the command
// line, and one diskette's rows as read now.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/index_upkeep.h"
#include "platform/dos_services.h"
#include "shell/index_reading.h"

namespace qb {

// The catalog's places of the disks named (as typed, any case); all of
// them when none is named. False, with a word from command on standard
// error for each, when a name is no catalogued disk.
bool ChosenDisks(const ShellIndexView& seen, const std::vector<std::string>& named,
                 std::string_view command, std::vector<std::size_t>& orders);

struct Reread {
  std::optional<DisketteRows> rows;  // none when it could not be read or is another disk
  bool sameList = false;             // the rows are of the catalog's list of key
  bool otherDiskette = false;        // path holds a diskette of another label
  std::string problem;               // why not, for the user
};

// Reads the diskette at path as the disk key. A diskette labelled other
// than key is never taken for it. Its list was read with or without the
// archives' members: either may give the catalog's list again,
// archivesFirst first. When neither does, the rows of the first reading.
Reread ReadAgain(DosServices& dos, const CatalogDisk& key, const std::string& path,
                 bool archivesFirst, bool hashes);

}  // namespace qb
