// The in-memory table of reports and of the file selection lists: rows of 32
// bytes whose first 24 bytes are a text cell and its sort key.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr std::size_t kReportRowSize = 32;
inline constexpr std::size_t kReportCellSize = 24;

struct ReportRow {
  // A new row is 32 bytes of code 0, an empty row; the last 8 bytes are spare.
  std::array<char, kReportRowSize> bytes{};

  std::string_view cell() const { return std::string_view(bytes.data(), kReportCellSize); }
  // Stores text as the cell, cut or padded with blanks to 24 characters.
  void SetCell(std::string_view text) {
    const std::size_t n = std::min(text.size(), kReportCellSize);
    std::copy_n(text.begin(), n, bytes.begin());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n),
              bytes.begin() + static_cast<std::ptrdiff_t>(kReportCellSize), ' ');
  }
};

// Row 1 is element 0.
using ReportTable = std::vector<ReportRow>;

}  // namespace qb
