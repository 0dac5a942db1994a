/*
 * Computes a report's sizes from the settings and the catalog's counts, and supplies the fixed
 * heading, rule and date texts. Each lookup goes through ClampReportType, so any stored type
 * selects one of the five.
 */
#include "query/report_layout.h"

#include <algorithm>
#include <cstdio>

namespace qb {

namespace {

constexpr std::string_view kHeadings[] = {
    "  File  Name     Disk        File  Name     Disk        File  Name     Disk    ",
    "    Disk      File Name        Disk      File Name        Disk      File Name  ",
    "  File Name      Disk    ",
    "    Disk      Free Space       Disk      Fress Space      Disk      Free Space ",
    "  Free Space     Disk        Free Space     Disk        Free  Space    Disk    ",
};

constexpr std::string_view kNameFirstRule =
    " ============ ===========   ============ ===========   ============ ===========";
constexpr std::string_view kDiskFirstRule =
    " =========== ============   =========== ============   =========== ============";
constexpr std::string_view kCommentRule = " ============ ===========";

}  // namespace

int ClampReportType(int type) { return std::clamp(type, 1, 5); }

ReportShape ShapeReport(int reportType, int bodyLinesPerPage, ReportDestination destination,
                        std::int64_t files, std::int64_t disks) {
  ReportShape shape;
  shape.type = ClampReportType(reportType);
  shape.bodyLines =
      destination == ReportDestination::kScreen ? kScreenBodyLines : std::max(bodyLinesPerPage, 1);
  const std::int64_t p = shape.bodyLines;
  if (shape.type == 3) {
    shape.entries = files;
    shape.rows = 2 * files + 2;
    shape.sortRows = files;
    shape.entriesPerPage = std::max<std::int64_t>(p / 2, 1);
    // Example: P = 18 gives K = 9; 20 files give 20 / 9 + 1 = 3 pages.
    shape.pages = files / shape.entriesPerPage + 1;
    return shape;
  }
  // One page more than the entries fill, so an exact multiple of 3P ends
  // with a page whose body is empty.
  shape.entries = shape.listsDisks() ? disks : files;
  // Example: P = 18 makes 54 rows a page; 100 entries give (100 / 54 + 1) * 54 = 108 rows and 2
  // pages.
  shape.rows = (shape.entries / (3 * p) + 1) * 3 * p;
  // Disk tables sort every row, empty ones included, which the fill step relies on to move the
  // disks up.
  shape.sortRows = shape.listsDisks() ? shape.rows : files;
  shape.pages = shape.rows / (3 * p);
  return shape;
}

std::string_view ReportHeading(int type) { return kHeadings[ClampReportType(type) - 1]; }

std::string_view ReportRule(int type) {
  switch (ClampReportType(type)) {
    case 1:
    case 5: return kNameFirstRule;
    case 3: return kCommentRule;
    default: return kDiskFirstRule;
  }
}

std::string ReportDate(const std::tm& date) {
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.tm_mon + 1, date.tm_mday,
                date.tm_year + 1900);
  return text;
}

std::string ReportToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return ReportDate(local);
}

}  // namespace qb
