// The fingerprint of a disk's catalog list: what tells whether the index
// rows of a disk still describe the list the catalog holds. It is a pure
// function of the disk name, the entry count and the 12-character names in
// list order; where the list lies in the catalog file plays no part, so
// Compress, Expand and the sorts keep a disk's rows current, while a re-read
// that changes a name, a rename of the disk or a list rewritten by another
// program makes them stale.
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

}  // namespace qb
