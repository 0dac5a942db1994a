// The lines of one report page: title, underline, column heading and rule,
// the body and the page line, and for paper and files a form-feed line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "query/report_layout.h"
#include "ui/report_table.h"

namespace qb {

struct ReportPageSource {
  const ReportShape& shape;
  const ReportTable& table;
  // Disk names and comments of type 3 come from the catalog.
  Catalog& catalog;
  // The catalog's name without trailing blanks, and the date for the title.
  std::string catalogName;
  std::string date;
  // Printer and file pages end in a line holding the form-feed character.
  bool formFeed = false;
};

// The lines of page 1..G, without line ends. An empty row's cell is 24
// characters of code 0, as in the table. Fails only when a comment cannot be
// read.
Status FormatReportPage(const ReportPageSource& source, std::int64_t page,
                        std::vector<std::string>& lines);

}  // namespace qb
