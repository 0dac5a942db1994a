#include "command/disk_store.h"

#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "catalog/catalog_format.h"
#include "catalog/rounding.h"
#include "platform/cleanup.h"

namespace qb {

namespace {

// Each new entry takes the comment of the first old entry of the same name
// that has one.
CatalogResult CarryComments(Catalog& catalog, const std::vector<FileEntry>& oldList,
                            const std::vector<DisketteEntry>& entries, std::int32_t listPos) {
  std::unordered_map<std::string, std::int32_t> comments;
  for (const FileEntry& old : oldList) {
    if (old.commentPos > 0) comments.emplace(old.fileName, old.commentPos);
  }
  if (comments.empty()) return {};
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto found = comments.find(FixedText(entries[k].name, kFileNameSize));
    if (found == comments.end()) continue;
    const auto entryPos = static_cast<std::int32_t>(listPos + std::int64_t{kFileEntrySize} *
                                                                  static_cast<std::int64_t>(k));
    if (CatalogResult r = catalog.SetEntryCommentPos(entryPos, found->second); !r.ok()) return r;
  }
  return {};
}

}  // namespace

std::int16_t FreeK(std::int32_t freeBytes) {
  if (freeBytes < 0) return -1;
  const std::int64_t k = DivideHalfEven(freeBytes, 1024);
  return k > std::numeric_limits<std::int16_t>::max() ? std::int16_t{-1}
                                                      : static_cast<std::int16_t>(k);
}

Result<DiskPlace> FindDiskPlace(Catalog& catalog, const std::string& label) {
  DiskPlace place;
  QB_TRY_ASSIGN(const std::optional<std::int32_t> own, catalog.FindDiskSlot(label));
  if (own) {
    place.slotPos = *own;
    place.known = true;
    return place;
  }
  QB_TRY_ASSIGN(const std::optional<std::int32_t> free, catalog.FindFreeSlot());
  place.slotPos = free.value_or(0);
  return place;
}

Result<std::vector<FileEntry>> ReadOldList(Catalog& catalog, const DiskPlace& place) {
  if (!place.known) return std::vector<FileEntry>();
  QB_TRY_ASSIGN(const DiskSlot slot, catalog.ReadDiskSlot(place.slotPos));
  return catalog.ReadFileList(slot.listPos, slot.fileCount);
}

Result<DiskSlot> StoreDiskette(Catalog& catalog, const DiskPlace& place, const std::string& label,
                               const DisketteContents& contents) {
  const auto count = static_cast<std::int16_t>(contents.entries.size());
  const int oldCount = place.known ? static_cast<int>(place.oldList.size()) : 0;
  if (oldCount != 0) QB_TRY(AsStatus(catalog.AddDeadEntries(oldCount)));
  std::int32_t listPos = 0;
  if (CatalogResult r = catalog.AppendFileEntries(EntryNames(contents), listPos); !r.ok()) {
    // The old list is still the diskette's: it is not dead after all.
    if (oldCount != 0) IgnoreCleanupResult(catalog.AddDeadEntries(-oldCount));
    return AsError(std::move(r));
  }
  // The comments go onto the new list while nothing points at it yet, and the
  // slot is written last, in one write.
  if (place.known && !place.oldList.empty()) {
    if (CatalogResult r = CarryComments(catalog, place.oldList, contents.entries, listPos);
        !r.ok()) {
      IgnoreCleanupResult(catalog.AddDeadEntries(count - oldCount));
      return AsError(std::move(r));
    }
  }
  DiskSlot slot{label, listPos, count, FreeK(contents.freeBytes)};
  if (CatalogResult r = catalog.WriteDiskSlot(place.slotPos, label, listPos, count, slot.freeK);
      !r.ok()) {
    // The old list stays the diskette's; the entries just appended are dead instead.
    IgnoreCleanupResult(catalog.AddDeadEntries(count - oldCount));
    return AsError(std::move(r));
  }
  return slot;
}

}  // namespace qb
