// The in-memory table of reports and of the file selection lists: rows of 32
// bytes whose first 24 bytes are a text cell and its sort key. A row is a
// plain byte array, so SortRecords orders a table as it stands.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr std::size_t kReportRowSize = 32;
inline constexpr std::size_t kReportCellSize = 24;

// A new row is 32 bytes of code 0, an empty row; the last 8 bytes are spare
// (a file selection keeps the position of each row's catalog entry there).
using ReportRow = std::array<char, kReportRowSize>;
// Row 1 is element 0.
using ReportTable = std::vector<ReportRow>;

inline std::string_view ReportCell(const ReportRow& row) {
  return std::string_view(row.data(), kReportCellSize);
}

// Stores text as the row's cell, cut or padded with blanks to 24 characters.
inline void SetReportCell(ReportRow& row, std::string_view text) {
  const std::size_t n = std::min(text.size(), kReportCellSize);
  std::copy_n(text.begin(), n, row.begin());
  std::fill(row.begin() + static_cast<std::ptrdiff_t>(n),
            row.begin() + static_cast<std::ptrdiff_t>(kReportCellSize), ' ');
}

}  // namespace qb
