/*
 * Builds the text lines of one report page from the filled table: the title block, the type's
 * heading and rule, and a body. The body is three columns of cells or two-line file and comment
 * entries, followed by the page count. The caller passes the page number and may reuse one vector,
 * which FormatReportPage clears first.
 */
#include "query/report_page.h"

#include "catalog/catalog_format.h"
#include "query/report_fill.h"

namespace qb {

namespace {

std::string_view Cell(const ReportTable& table, std::int64_t row) {
  // Rows outside 1..R read as an all-zero row, so short tables still give full-width columns.
  static const ReportRow kEmpty{};
  const bool inside = row >= 1 && row <= static_cast<std::int64_t>(table.size());
  return ReportCell(inside ? table[static_cast<std::size_t>(row - 1)] : kEmpty);
}

// Three columns: the page's first P rows top to bottom, then the next P,
// then the next P.
void ColumnBody(const ReportPageSource& source, std::int64_t page,
                std::vector<std::string>& lines) {
  const std::int64_t p = source.shape.bodyLines;
  // Example: with P = 18, page 2 starts at row 55 and shows rows 55-72, 73-90 and 91-108 side by
  // side.
  const std::int64_t first = (page - 1) * 3 * p + 1;
  for (std::int64_t r = first; r < first + p; ++r) {
    std::string line = " ";
    line += Cell(source.table, r);
    line += "   ";
    line += Cell(source.table, r + p);
    line += "   ";
    line += Cell(source.table, r + 2 * p);
    lines.push_back(std::move(line));
  }
}

// Two lines per entry: file name and disk name, then the comment or nothing.
Status CommentBody(const ReportPageSource& source, std::int64_t page,
                   std::vector<std::string>& lines) {
  const std::int64_t k = source.shape.entriesPerPage;
  const auto& disks = source.catalog.disks();
  for (std::int64_t e = (page - 1) * k + 1; e <= page * k; ++e) {
    const bool inTable = e <= static_cast<std::int64_t>(source.table.size());
    // Rows that are missing or were never filled still give two empty lines, so each body has 2K
    // lines.
    if (!inTable || IsEmptyReportRow(source.table[static_cast<std::size_t>(e - 1)])) {
      lines.emplace_back();
      lines.emplace_back();
      continue;
    }
    const std::string_view cell = ReportCell(source.table[static_cast<std::size_t>(e - 1)]);
    const int diskRow = GetInt16(cell.data() + kFileNameSize);
    const std::int32_t commentPos = GetInt32(cell.data() + kFileNameSize + 2);
    // A stored row number outside the disk list prints blanks instead of indexing past the list.
    const bool known = diskRow >= 1 && diskRow <= static_cast<int>(disks.size());
    lines.push_back(" " + std::string(cell.substr(0, kFileNameSize)) + "   " +
                    (known ? disks[static_cast<std::size_t>(diskRow - 1)].diskName
                           : std::string(kDiskNameSize, ' ')));
    // A position of 0 or less means no comment. A failed read ends the page with that status.
    if (commentPos > 0) {
      QB_TRY_ASSIGN(const std::string_view comment, source.catalog.ViewComment(commentPos));
      lines.push_back("      <C> = " + std::string(comment));
    } else {
      lines.emplace_back();
    }
  }
  return Ok();
}

}  // namespace

Status FormatReportPage(const ReportPageSource& source, std::int64_t page,
                        std::vector<std::string>& lines) {
  lines.clear();
  const std::string title = source.catalogName + " Contents on " + source.date;
  lines.push_back(std::string(22, ' ') + title);
  // The underline starts two columns left of the title and runs two columns past its end.
  lines.push_back(std::string(20, ' ') + std::string(title.size() + 4, '='));
  lines.emplace_back();
  lines.emplace_back(ReportHeading(source.shape.type));
  lines.emplace_back(ReportRule(source.shape.type));
  if (source.shape.type == 3) {
    QB_TRY(CommentBody(source, page, lines));
  } else {
    ColumnBody(source, page, lines);
  }
  lines.emplace_back();
  lines.push_back(std::string(30, ' ') + "Page " + std::to_string(page) + " of " +
                  std::to_string(source.shape.pages));
  // The form feed is a line of its own, so each device ends it with its own line break.
  if (source.formFeed) lines.emplace_back("\f");
  return Ok();
}

}  // namespace qb
