/*
 * Frees one disk's slot and books its file list and comments as dead space for a later compress.
 */
#include "catalog/delete_disk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

CatalogResult DeleteDisk(Catalog& catalog, const DiskRecord& disk) {
  Result<std::vector<FileEntry>> entries = catalog.ReadFileList(disk.listPos, disk.fileCount);
  if (!entries) return AsCatalogResult(entries.TakeError());
  // The sum is kept in 64 bits across all comments, and every read comes first, so a failed read
  // returns before anything is written.
  std::int64_t commentBytes = 0;
  for (const FileEntry& entry : *entries) {
    if (entry.commentPos <= 0) continue;
    Result<std::string_view> text = catalog.ViewComment(entry.commentPos);
    if (!text) return AsCatalogResult(text.TakeError());
    commentBytes += static_cast<std::int64_t>(text->size());
  }
  Result<std::optional<std::int32_t>> found = catalog.FindDiskSlot(disk.diskName);
  if (!found) return AsCatalogResult(found.TakeError());
  // Gone already: counting its space again would make the counters lie.
  if (!*found) return {};
  const std::int32_t slotPos = **found;
  // The order is comment bytes, then the slot, then the entries; a failure stops at that step.
  if (CatalogResult r = catalog.AddDeadCommentBytes(static_cast<std::int32_t>(commentBytes));
      !r.ok())
    return r;
  if (CatalogResult r = catalog.MarkSlotDeleted(slotPos); !r.ok()) return r;
  return catalog.AddDeadEntries(disk.fileCount);
}

}  // namespace qb
