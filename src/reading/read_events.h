// What a read of a diskette tells as it goes: each entry it finds, each
// archive it looks into, each place it cannot read. The read itself shows
// nothing and asks nothing; a caller with a screen shows what it likes.
#pragma once

#include <string>
#include <string_view>

#include "reading/diskette_entry.h"

namespace qb {

class ReadEvents {
 public:
  virtual ~ReadEvents() = default;

  // entry was found in folder ("A:\SUB\"), a member in its archive's.
  virtual void EntryFound(const DisketteEntry& /*entry*/, const std::string& /*folder*/) {}
  // The read starts on the members of archive, of kind "ZIP", "ARC", "LZH"
  // or "PAK".
  virtual void ArchiveEntered(const DisketteEntry& /*archive*/, std::string_view /*kind*/) {}
  // place ("A:\SUB\") could not be read, or only in part.
  virtual void PlaceUnreadable(const std::string& /*place*/) {}
};

}  // namespace qb
