/*
 * Reads every disk's file list from the open catalog into report rows and sorts them, painting
 * over the notice area either way.
 */
#include "catalog/file_table.h"

#include <span>
#include <string>
#include <vector>

#include "catalog/command_io.h"
#include "catalog/sort_records.h"
#include "query/background.h"

namespace qb {

namespace {
// More rows than this take long enough on a slow machine to deserve a notice.
constexpr std::int32_t kQuietSort = 54;
}  // namespace

CatalogResult BuildFileTable(Session& session, ReportTable& table) {
  table.clear();
  const std::int32_t count = session.catalog.totalFiles();
  // Example: 55 files show the notice, while 54 sort without one.
  if (count > kQuietSort) {
    ShowAtOnce(session, "Sorting" + NumberText(count) + " names.  Please stand by.");
  }
  table.reserve(static_cast<std::size_t>(count));
  std::vector<FileEntry> files;
  for (const DiskRecord& disk : session.catalog.disks()) {
    if (CatalogResult r = session.catalog.ReadFileList(disk.listPos, disk.fileCount, files);
        !r.ok()) {
      // On a read failure the table is emptied so no half-built list is used, and the notice area
      // is still painted over.
      table.clear();
      PaintBackground(session, 15, 37, 21, 79);
      return r;
    }
    for (const FileEntry& file : files) {
      ReportRow row{};
      SetReportCell(row, file.fileName + " " + disk.diskName);
      table.push_back(row);
    }
  }
  SortRecords(std::span<ReportRow>(table));
  PaintBackground(session, 15, 37, 21, 79);
  return {};
}

}  // namespace qb
