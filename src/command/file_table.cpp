/*
 * Builds the file selection over the whole catalog. Each catalogued file becomes a row holding a
 * file-name-order cell, followed by the catalog position of its entry; the rows are sorted, then
 * each run of equal cells is put back in entry order. Marked rows become disk-name-order keys that
 * carry the same position and are sorted so that each diskette's files come together. The Chosen
 * accessors take those keys apart again.
 */
#include "command/file_table.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog_format.h"
#include "catalog/sort_records.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "platform/available_memory.h"

namespace qb {

namespace {
// More rows than this take long enough on a slow machine to deserve a notice.
constexpr std::int32_t kQuietSort = 54;

// Where a row keeps the position of its catalog entry: after the cell.
constexpr std::size_t kEntryPosOffset = kReportCellSize;

// Reads back the position that PutInt32 stored just past the cell when the row was built.
std::int32_t EntryPos(const ReportRow& row) { return GetInt32(row.data() + kEntryPosOffset); }

// The sort leaves rows of equal cells in any order; the files of one name
// on one disk (in the root and in a folder) come in the order of its list,
// so the same marks always choose the same files.
void OrderEqualCells(ReportTable& table) {
  // Walks the sorted table one run of identical cells at a time (for example, the same file name
  // twice on one disk); only runs longer than one row are resorted by entry position.
  auto run = table.begin();
  while (run != table.end()) {
    auto end = run + 1;
    while (end != table.end() && ReportCell(*end) == ReportCell(*run)) ++end;
    if (end - run > 1) {
      std::sort(run, end,
                [](const ReportRow& a, const ReportRow& b) { return EntryPos(a) < EntryPos(b); });
    }
    run = end;
  }
}
}  // namespace

std::string FileByNameCell(std::string_view fileName, std::string_view diskName) {
  return FixedText(fileName, kFileNameSize) + " " + FixedText(diskName, kDiskNameSize);
}

std::string FileByDiskCell(std::string_view diskName, std::string_view fileName) {
  return FixedText(diskName, kDiskNameSize) + " " + FixedText(fileName, kFileNameSize);
}

Status ForEachCatalogFile(Catalog& catalog, const CatalogFileVisitor& visit) {
  int diskRow = 0;
  for (const DiskRecord& disk : catalog.disks()) {
    // diskRow is raised before the disk's files are visited, so the first disk is row 1.
    ++diskRow;
    QB_TRY_ASSIGN(const std::vector<FileEntry> entries,
                  catalog.ReadFileList(disk.listPos, disk.fileCount));
    for (const FileEntry& entry : entries) visit(diskRow, disk, entry);
  }
  return Ok();
}

Status BuildFileTable(Session& session, ReportTable& table) {
  table.clear();
  const std::int32_t count = session.catalog.totalFiles();
  // Worked case: with 54 files no notice is shown; with 55 files the Sorting notice appears before
  // the rows are filled.
  if (count > kQuietSort) {
    ShowAtOnce(session, "Sorting" + NumberText(count) + " names.  Please stand by.");
  }
  table.reserve(static_cast<std::size_t>(count));
  const Status filled =
      ForEachCatalogFile(session.catalog, [&](int, const DiskRecord& disk, const FileEntry& file) {
        ReportRow row{};
        SetReportCell(row, FileByNameCell(file.fileName, disk.diskName));
        PutInt32(row.data() + kEntryPosOffset, file.position);
        table.push_back(row);
      });
  // When a file list cannot be read, no partial table is left behind; the repaint below runs on
  // both paths.
  if (filled.ok()) {
    SortRecords(std::span<ReportRow>(table));
    OrderEqualCells(table);
  } else {
    table.clear();
  }
  PaintBackground(session, 15, 37, 21, 79);
  return filled;
}

bool FileSelectionFits(Session& session) {
  // Worked case: 1,000 catalogued files need 58 × 1,000 = 58,000 bytes; the product is taken as
  // long long.
  const long long need = kFileSelectionBytesPerFile * session.catalog.totalFiles();
  const std::int64_t available = AvailableMemory();
  // A negative AvailableMemory means the amount is unknown, so the check passes instead of
  // refusing.
  if (available < 0 || available >= need) return true;
  FailCommand(session, "Unable to sort all data; need" + NumberText(need) +
                           " bytes of free RAM; have only" + NumberText(available) + ".");
  return false;
}

ReportTable ChosenFiles(const ReportTable& selection, const PickMarks& marks) {
  ReportTable chosen;
  // Stops at the shorter of the two, so rows beyond the mark list count as unmarked.
  for (std::size_t k = 0; k < selection.size() && k < marks.size(); ++k) {
    if (marks[k] == 0) continue;
    const std::string_view cell = ReportCell(selection[k]);
    ReportRow key{};
    // Swaps the halves of the cell: the disk name starts one character past the file name's width,
    // and the file name is the start of the cell.
    SetReportCell(key, FileByDiskCell(cell.substr(kFileNameSize + 1, kDiskNameSize),
                                      cell.substr(0, kFileNameSize)));
    PutInt32(key.data() + kEntryPosOffset, EntryPos(selection[k]));
    chosen.push_back(key);
  }
  SortRecords(std::span<ReportRow>(chosen));
  return chosen;
}

std::string_view ChosenDisk(const ReportRow& key) {
  return ReportCell(key).substr(0, kDiskNameSize);
}

std::string_view ChosenFile(const ReportRow& key) {
  // Skips the disk name and the blank that follows it.
  return ReportCell(key).substr(kDiskNameSize + 1, kFileNameSize);
}

std::int32_t ChosenEntryPos(const ReportRow& key) { return EntryPos(key); }

}  // namespace qb
