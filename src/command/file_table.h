// Tables of every catalogued file: the cells that reports print and that the
// file selections choose from, and the keys of the files chosen there (with
// the rule that keeps a chosen name inside the diskette's root).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "command/session.h"
#include "reading/root_file_name.h"
#include "ui/pick_list.h"
#include "ui/report_table.h"

namespace qb {

// The file name (12), a blank and the disk name (11): a file-name-order cell.
std::string FileByNameCell(std::string_view fileName, std::string_view diskName);
// The disk name (11), a blank and the file name (12): a disk-name-order cell,
// and the key of a chosen file.
std::string FileByDiskCell(std::string_view diskName, std::string_view fileName);

// Calls visit(diskRow, disk, entry) for every catalogued file, disk by disk
// in table order (diskRow counts from 1), each disk's files in list order.
// Fails when a file list cannot be read; the files before it were visited.
using CatalogFileVisitor =
    std::function<void(int diskRow, const DiskRecord& disk, const FileEntry& entry)>;
Status ForEachCatalogFile(Catalog& catalog, const CatalogFileVisitor& visit);

// The file selection: table becomes one FileByNameCell row per catalogued
// file, sorted, rows of equal cells in catalog order; each row keeps the
// position of its entry in the catalog file after the cell. Shows the
// "Sorting" notice while more than 54 rows are sorted and erases its place
// afterwards. On failure the table is empty.
Status BuildFileTable(Session& session, ReportTable& table);

// Bytes a file selection needs per catalogued file: the table row, its mark
// and its place among the chosen files.
inline constexpr long long kFileSelectionBytesPerFile = 58;

// Checks that a file selection over the whole catalog fits in the memory
// there is. When it does not: the warning sound, the messageLine says how
// much is needed and how much there is, and false. A system that does not
// tell its free memory is not taken to have none.
bool FileSelectionFits(Session& session);

// The files marked in a selection built by BuildFileTable: one
// FileByDiskCell key per marked row, with its entry's position, sorted, so
// that each diskette's files come together and the diskettes in name order.
ReportTable ChosenFiles(const ReportTable& selection, const PickMarks& marks);
// The parts of such a key, as stored (blank padded), and the position of
// the catalog entry it was chosen from.
std::string_view ChosenDisk(const ReportRow& key);
std::string_view ChosenFile(const ReportRow& key);
std::int32_t ChosenEntryPos(const ReportRow& key);

}  // namespace qb
