// What tells whether the index rows of a disk still describe the list the
// catalog holds. A list's fingerprint is a pure function of the disk name,
// the entry count and the 12-character names in list order: a diskette read
// again gives it when it still holds the catalog's list. The key the rows
// carry adds where the list lies in the catalog file and the free space its
// slot records. Every writing of a list appends it at the end of the file,
// so a diskette read again under the same names (other sizes, dates or
// contents) gets another key even when the index is not written after the
// catalog: the old rows are stale at once, never taken for the new list.
// A rebuild that moves the lists gives the index their new keys.
//
// Trailing blanks of the names are not counted: the catalog pads them, and a
// caller may give them padded or not. Not a defence against a hostile index
// (a file from outside can hold any fingerprint): it tells old rows from
// current ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct Fingerprint {
  std::uint64_t value = 0;
  bool operator==(const Fingerprint&) const = default;
};

// Made name by name, for a list that is read one entry at a time.
class FingerprintBuilder {
 public:
  FingerprintBuilder(std::string_view diskName, std::size_t entryCount);
  void Add(std::string_view fileName);
  // The fingerprint; the names added must be as many as entryCount.
  Fingerprint Finish() const;

 private:
  void Mix(std::string_view text);
  std::uint64_t state_;
};

Fingerprint ListFingerprint(std::string_view diskName, const std::vector<std::string>& fileNames);

// The key of a list of that fingerprint lying at listPos, its slot giving
// freeK. Never kOutOfDate.
Fingerprint ListKey(Fingerprint list, std::int32_t listPos, std::int16_t freeK);
// What rows known to describe no list the catalog holds carry: no catalog
// disk has it, so they stay stale whatever the catalog comes to hold.
inline constexpr Fingerprint kOutOfDate{0};

}  // namespace qb
