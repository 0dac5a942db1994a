/*
 * Builds the cell text of each report type and fills the report table in catalog walk order, then
 * sorts and rearranges it so page formatting can read cells by row number. Cells go in through
 * PutCell, which drops any past the table's end. Only the first sortRows rows are sorted, and disk
 * tables then move their empty rows to the end.
 */
#include "query/report_fill.h"

#include <algorithm>
#include <span>

#include "catalog/catalog_format.h"
#include "catalog/sort_records.h"

namespace qb {

namespace {

std::string Padded(std::string text) {
  // resize cuts a longer text to kReportCellSize and pads a shorter one with blanks.
  text.resize(kReportCellSize, ' ');
  return text;
}

void PutCell(ReportTable& table, std::size_t index, std::string_view cell) {
  if (index < table.size()) SetReportCell(table[index], cell);
}

}  // namespace

std::string FileCommentCell(std::string_view fileName, int diskRow, std::int32_t commentPos) {
  std::string cell = FixedText(fileName, kFileNameSize);
  // Two bytes of row number, then four of comment position; CommentBody reads them back at the
  // same offsets after the name.
  char numbers[6];
  PutInt16(numbers, static_cast<std::int16_t>(diskRow));
  PutInt32(numbers + 2, commentPos);
  cell.append(numbers, sizeof numbers);
  return Padded(cell);
}

std::string DiskByNameCell(std::string_view diskName, std::string_view freeText) {
  return Padded(FixedText(diskName, kDiskNameSize) + "       " + std::string(freeText) + "K");
}

std::string DiskByFreeCell(std::string_view diskName, std::string_view freeText) {
  return Padded("       " + std::string(freeText) + "K " + FixedText(diskName, kDiskNameSize));
}

bool IsEmptyReportRow(const ReportRow& row) {
  return std::all_of(row.begin(), row.begin() + kReportCellSize, [](char c) { return c == 0; });
}

Status FillReportTable(Catalog& catalog, const ReportShape& shape, ReportTable& table) {
  const auto& disks = catalog.disks();
  std::size_t next = 0;
  if (shape.listsDisks()) {
    for (const DiskRecord& disk : disks) {
      PutCell(table, next++,
              shape.type == 4 ? DiskByNameCell(disk.diskName, disk.freeText)
                              : DiskByFreeCell(disk.diskName, disk.freeText));
    }
  } else {
    const Status filled = ForEachCatalogFile(
        catalog, [&](int diskRow, const DiskRecord& disk, const FileEntry& entry) {
          switch (shape.type) {
            case 1: PutCell(table, next++, FileByNameCell(entry.fileName, disk.diskName)); break;
            case 2: PutCell(table, next++, FileByDiskCell(disk.diskName, entry.fileName)); break;
            default:
              PutCell(table, next++, FileCommentCell(entry.fileName, diskRow, entry.commentPos));
              break;
          }
        });
    if (!filled.ok()) return filled;
  }

  // For file types the sort covers only the N filled rows, and the empty rows after them stay in
  // place. The min keeps the span inside the table.
  const std::size_t sortRows = std::min(table.size(), static_cast<std::size_t>(shape.sortRows));
  SortRecords(std::span<ReportRow>(table.data(), sortRows));
  if (shape.type == 4) {
    // Empty rows sort first; the disks move up in front of them.
    const auto firstFilled = std::find_if(
        table.begin(), table.end(), [](const ReportRow& row) { return !IsEmptyReportRow(row); });
    // Example: 3 disks in a 54-row table sort to 51 empty rows followed by the disks; rotating at
    // the first filled row puts the disks in rows 1 to 3.
    std::rotate(table.begin(), firstFilled, table.end());
  } else if (shape.type == 5) {
    // Type 5 sorts every row with the empty ones first, so reversing gives descending order with
    // the empty rows at the end.
    std::reverse(table.begin(), table.end());
  }
  return Ok();
}

}  // namespace qb
