// Filling a report table from the catalog: one cell per file entry (types 1
// to 3) or per disk (types 4 and 5), then sorted into report order.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "command/file_table.h"
#include "query/report_layout.h"
#include "ui/report_table.h"

namespace qb {

// The cells, each padded with blanks to 24 characters. Types 1 and 2 are the
// catalog's FileByNameCell and FileByDiskCell (file_table.h).
// Type 3: the file name, the disk's row number (int16) and the comment
// position (int32), both little-endian, then six blanks.
std::string FileCommentCell(std::string_view fileName, int diskRow, std::int32_t commentPos);
std::string DiskByNameCell(std::string_view diskName, std::string_view freeText);  // type 4
std::string DiskByFreeCell(std::string_view diskName, std::string_view freeText);  // type 5

// A row that was never filled: its cell is all code 0.
bool IsEmptyReportRow(const ReportRow& row);

// Fills table (shape.rows empty rows) and puts it in report order: types 1
// to 3 sorted; type 4 sorted with the empty rows after the disks; type 5 in
// descending order, empty rows last. Fails only when a file list cannot be
// read.
Status FillReportTable(Catalog& catalog, const ReportShape& shape, ReportTable& table);

}  // namespace qb
