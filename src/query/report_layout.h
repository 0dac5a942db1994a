// The shape of a report: which type, how many body lines a page has, how big
// the report table is and how many pages it prints; and the fixed texts of
// its page head.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "catalog/home_file.h"

namespace qb {

enum class ReportDestination { kPrinter = 1, kScreen = 2, kFile = 3 };

// A screen page is always 25 rows: 7 rows of head and foot around 18.
inline constexpr int kScreenBodyLines = 18;
// More sort rows than this and the user is told to stand by.
inline constexpr std::int64_t kQuietSortLimit = 54;

// The types: 1 files by file name, 2 files by disk name, 3 files with
// comments, 4 disks by name, 5 disks by free space.
struct ReportShape {
  int type = 1;                     // 1..5
  int bodyLines = 0;                // P, at least 1
  std::int64_t entries = 0;         // N file entries, or D disks for types 4 and 5
  std::int64_t rows = 0;            // R, rows of the report table
  std::int64_t sortRows = 0;        // C, the rows the sort covers
  std::int64_t entriesPerPage = 0;  // K, type 3 only: two lines each
  std::int64_t pages = 0;           // G

  bool listsDisks() const { return type >= 4; }
};

// Settings are not range-checked when read: a type outside 1..5 is taken as
// the nearest one, and fewer than one body line as one.
int ClampReportType(int type);

// files is N (the catalog's total of file entries), disks is D.
ReportShape ShapeReport(int reportType, int bodyLinesPerPage, ReportDestination destination,
                        std::int64_t files, std::int64_t disks);

// The column heading and the rule under it, by type.
std::string_view ReportHeading(int type);
std::string_view ReportRule(int type);

// A date as mm-dd-yyyy.
std::string ReportDate(const std::tm& date);
// Today's local date as mm-dd-yyyy.
std::string ReportToday();

}  // namespace qb
