#include "catalog/delete_disk.h"

#include <string>
#include <vector>

namespace qb {

CatalogResult DeleteDisk(Catalog& catalog, const DiskRecord& disk) {
  std::vector<FileEntry> entries;
  if (CatalogResult r = catalog.ReadFileList(disk.listPos, disk.fileCount, entries); !r.ok())
    return r;
  std::int64_t commentBytes = 0;
  std::string text;
  for (const FileEntry& entry : entries) {
    if (entry.commentPos <= 0) continue;
    if (CatalogResult r = catalog.ReadComment(entry.commentPos, text); !r.ok()) return r;
    commentBytes += static_cast<std::int64_t>(text.size());
  }
  std::int32_t slotPos = 0;
  if (CatalogResult r = catalog.FindDiskSlot(disk.diskName, slotPos); !r.ok()) return r;
  // Gone already: counting its space again would make the counters lie.
  if (slotPos == 0) return {};
  if (CatalogResult r = catalog.AddDeadCommentBytes(static_cast<std::int32_t>(commentBytes));
      !r.ok())
    return r;
  if (CatalogResult r = catalog.MarkSlotDeleted(slotPos); !r.ok()) return r;
  return catalog.AddDeadEntries(disk.fileCount);
}

}  // namespace qb
