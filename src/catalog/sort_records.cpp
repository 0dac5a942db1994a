#include "catalog/sort_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qb {

namespace {

class Rows {
 public:
  Rows(std::span<char> rows, std::size_t rowSize)
      : rows_(rows), rowSize_(rowSize), keySize_(std::min(rowSize, kSortKeySize)) {}

  // Row numbers count from 1.
  int Compare(std::size_t a, std::size_t b) const {
    return std::memcmp(Row(a), Row(b), keySize_);
  }
  void Swap(std::size_t a, std::size_t b) {
    std::swap_ranges(Row(a), Row(a) + rowSize_, Row(b));
  }

 private:
  char* Row(std::size_t r) const { return rows_.data() + (r - 1) * rowSize_; }

  std::span<char> rows_;
  std::size_t rowSize_;
  std::size_t keySize_;
};

}  // namespace

void SortRecords(std::span<char> data, std::size_t rowSize) {
  if (rowSize == 0) return;
  const std::size_t n = data.size() / rowSize;
  Rows rows(data, rowSize);
  // Exclusive upper bounds of the ranges still to sort; at most n + 1 of them.
  std::vector<std::size_t> stack;
  stack.reserve(n + 1);
  stack.push_back(n + 1);
  std::size_t lo = 1;
  while (true) {
    std::size_t hi = stack.back();
    if (hi - lo >= 3) {
      const std::size_t p = (lo + hi - 1) / 2;  // the pivot stays here during the scan
      std::size_t i = lo - 1;
      while (true) {
        ++i;
        if (i == hi) break;
        if (rows.Compare(i, p) <= 0) continue;
        bool met = false;
        do {
          --hi;
          met = hi == i;
        } while (!met && rows.Compare(hi, p) >= 0);
        if (met) break;
        rows.Swap(i, hi);
      }
      const std::size_t m = i;
      if (p < m) i = m - 1;
      // A row whose key equals the pivot's may stay: its key is all that matters,
      // and rows of equal keys then keep their places.
      if (p != m && rows.Compare(i, p) != 0) rows.Swap(i, p);
      stack.push_back(i);  // the left part lo .. i - 1 comes next
    } else {
      if (hi - lo == 2 && rows.Compare(lo, lo + 1) > 0) rows.Swap(lo, lo + 1);
      lo = stack.back() + 1;  // then the part right of the last pivot
      stack.pop_back();
      if (stack.empty()) break;
    }
  }
}

}  // namespace qb
