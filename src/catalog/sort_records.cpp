#include "catalog/sort_records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qb {

namespace {

std::uint64_t BigEndian8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

static_assert(kSortKeySize == 24, "a full key is three 8-byte words");

// Full keys in three 8-byte words compared as numbers: the order of their bytes.
int CompareFullKeys(const char* a, const char* b) {
  for (int k = 0; k < 24; k += 8) {
    const std::uint64_t x = BigEndian8(a + k);
    const std::uint64_t y = BigEndian8(b + k);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

template <std::size_t kRowSize>
void SwapFixed(char* a, char* b) {
  char t[kRowSize];
  std::memcpy(t, a, kRowSize);
  std::memcpy(a, b, kRowSize);
  std::memcpy(b, t, kRowSize);
}

class Rows {
 public:
  Rows(std::span<char> rows, std::size_t rowSize)
      : rows_(rows), rowSize_(rowSize), keySize_(std::min(rowSize, kSortKeySize)) {}

  // Row numbers count from 1.
  int Compare(std::size_t a, std::size_t b) const {
    if (keySize_ == kSortKeySize) return CompareFullKeys(Row(a), Row(b));
    return std::memcmp(Row(a), Row(b), keySize_);
  }
  void Swap(std::size_t a, std::size_t b) {
    if (rowSize_ == 32) return SwapFixed<32>(Row(a), Row(b));  // report tables
    std::swap_ranges(Row(a), Row(a) + rowSize_, Row(b));
  }

 private:
  char* Row(std::size_t r) const { return rows_.data() + (r - 1) * rowSize_; }

  std::span<char> rows_;
  std::size_t rowSize_;
  std::size_t keySize_;
};

// Rows lo .. hi - 1.
struct Range {
  std::size_t lo;
  std::size_t hi;
};

}  // namespace

void SortRecords(std::span<char> data, std::size_t rowSize) {
  if (rowSize == 0) return;
  const std::size_t n = data.size() / rowSize;
  Rows rows(data, rowSize);
  std::vector<Range> pending;
  std::size_t lo = 1;
  std::size_t hi = n + 1;
  for (;;) {
    if (hi - lo >= 3) {
      const std::size_t end = hi;
      const std::size_t p = (lo + hi - 1) / 2;  // the pivot stays here during the scan
      // Rows met on either side whose key equals the pivot's (the pivot among them).
      std::size_t equalLeft = 0;
      std::size_t equalRight = 0;
      std::size_t i = lo - 1;
      while (true) {
        ++i;
        if (i == hi) break;
        if (const int c = rows.Compare(i, p); c <= 0) {
          if (c == 0) ++equalLeft;
          continue;
        }
        bool met = false;
        int c = 0;
        do {
          --hi;
          met = hi == i;
          if (!met) {
            c = rows.Compare(hi, p);
            if (c == 0) ++equalRight;
          }
        } while (!met && c >= 0);
        if (met) break;
        rows.Swap(i, hi);
      }
      const std::size_t m = i;
      if (p < m) {
        i = m - 1;
        --equalLeft;
      } else if (p > m) {
        --equalRight;
      }
      // A row whose key equals the pivot's may stay: its key is all that matters,
      // and rows of equal keys then keep their places.
      if (p != m && rows.Compare(i, p) != 0) rows.Swap(i, p);

      // Rows of the pivot's key are gathered beside it and leave the sort, so
      // that many equal keys cost one more pass instead of one pass each.
      std::size_t leftEnd = i;
      for (std::size_t k = i; equalLeft > 0 && k-- > lo;) {
        if (rows.Compare(k, i) != 0) continue;
        if (k != --leftEnd) rows.Swap(k, leftEnd);
        --equalLeft;
      }
      std::size_t rightStart = i + 1;
      for (std::size_t k = i + 1; equalRight > 0 && k < end; ++k) {
        if (rows.Compare(k, i) != 0) continue;
        if (k != rightStart) rows.Swap(k, rightStart);
        ++rightStart;
        --equalRight;
      }
      // The smaller part first keeps the stack at log2 n ranges.
      Range left{lo, leftEnd};
      Range right{rightStart, end};
      if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
      pending.push_back(right);
      lo = left.lo;
      hi = left.hi;
    } else {
      if (hi - lo == 2 && rows.Compare(lo, lo + 1) > 0) rows.Swap(lo, lo + 1);
      if (pending.empty()) break;
      lo = pending.back().lo;
      hi = pending.back().hi;
      pending.pop_back();
    }
  }
}

}  // namespace qb
