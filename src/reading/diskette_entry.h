// What a diskette holds as one read of it lists it: a record per entry, in
// the order the catalog keeps them, with what the walk had at hand of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

// One entry of a diskette: a file in one of its folders, or a member of an
// archive the read looked into.
struct DisketteEntry {
  std::string name;           // 12 characters, blank-padded, as catalogued
  std::uint32_t folder = 0;   // where it lies: an index into DisketteContents::folders
  std::int32_t archive = -1;  // a member: the index of its archive's entry; a file: -1
  // As the directory entry gives them; 0 for an archive member.
  int attribute = 0;
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS date and time as stored; 0 where the drive stores none
  std::uint16_t time = 0;
  std::uint32_t firstCluster = 0;
};

// What a read of a diskette found.
struct DisketteContents {
  std::vector<DisketteEntry> entries;  // in walk order
  // The folders read, as "A:\SUB\", in walk order: the one the read began
  // at first.
  std::vector<std::string> folders;
  std::vector<std::string> unreadable;  // places that could not be read, "A:\SUB\"
  std::int32_t freeBytes = -1;          // -1 when unknown or too large for 32 bits
};

// The path of a file entry on its diskette, from the root: "\SUB\FILE.TXT"
// (its folder without the drive, and its name without trailing blanks); for
// a member, the path of its archive.
std::string PathOnDiskette(const DisketteContents& contents, const DisketteEntry& entry);

// The entries' names in order, as the catalog stores them.
std::vector<std::string> EntryNames(const DisketteContents& contents);

}  // namespace qb
