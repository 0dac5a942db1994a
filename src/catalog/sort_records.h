// The one sort of the program: fixed-size rows ordered in place by their
// first 24 bytes (or the whole row when it is shorter), compared as unsigned
// bytes. An iterative quicksort with the middle row as pivot and an explicit
// stack of the parts still to sort; not stable. Rows whose key equals the
// pivot's leave the sort at once, so a table of many equal keys (the empty
// rows of a report) takes no longer than one of distinct keys.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace qb {

inline constexpr std::size_t kSortKeySize = 24;

// Sorts the rows.size() / rowSize whole rows at the start of rows; a rowSize
// of 0 sorts nothing.
void SortRecords(std::span<char> rows, std::size_t rowSize);

template <std::size_t N>
void SortRecords(std::span<std::array<char, N>> rows) {
  SortRecords(std::span<char>(rows.empty() ? nullptr : rows.front().data(), rows.size() * N), N);
}

}  // namespace qb
