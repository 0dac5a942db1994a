// Which catalogued files of a diskette lie in its root, found by walking the
// diskette again. The catalog keeps no folders, but a diskette's list is the
// output of one walk that always takes the same path: walked again the same
// way, the diskette places each entry by its position in the list. Delete
// File(s) and Restore Files act only on the files found so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "command/session.h"

namespace qb {

// A diskette as the walk of Add/Update lists it: every entry in list order
// (12 characters each), and the positions in that list of the files that
// lie in its root (not in a folder, not archive members).
struct DiskListing {
  std::vector<std::string> names;
  std::vector<std::size_t> rootFiles;
};

// How a walk of the diskette ended: the whole diskette listed, a part of it
// (the walk stopped early), or nothing (it could not be read).
enum class DiskWalkEnd { kWhole, kPartial, kUnreadable };

// The diskette in the data drive walked as Add/Update walks it (the
// archive members too when the settings say so, with the same notices).
DiskWalkEnd WalkDataDisk(Session& session, DiskListing& listing);

// For each entry of a catalogued list (names as stored), whether it is a
// file in the root of the diskette listed. When the lists agree name for
// name, an entry is one when the walk places it in the root. When they do
// not (the diskette changed since), only a name that both lists hold
// exactly once, and that the diskette holds in its root, is one (any other
// could be either of the files of its name), and only when the listing is
// whole (the part not listed could hold the name again).
std::vector<bool> MatchRootFiles(const std::vector<std::string>& catalogued, const DiskListing& now,
                                 bool whole);

// The root files of the diskette in the data drive among the entries of
// the catalogued disks of one name.
class RootFiles {
 public:
  // Walks the diskette and reads the lists of the disks named diskName (11
  // characters as stored). Fails only when a list cannot be read; a
  // diskette that cannot be read is not readable() and has no file here.
  Status Locate(Session& session, std::string_view diskName);
  bool readable() const { return readable_; }

  // The name (trailing blanks removed) of the catalogued entry at entryPos
  // when it is a file in the diskette's root; empty when it is not.
  std::string NameAt(std::int32_t entryPos) const;

 private:
  struct List {
    std::int32_t listPos = 0;
    std::vector<std::string> names;
    std::vector<bool> inRoot;
  };
  std::vector<List> lists_;
  bool readable_ = false;
};

}  // namespace qb
