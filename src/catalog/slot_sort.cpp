#include "catalog/slot_sort.h"

#include <cerrno>
#include <cstring>
#include <span>

#include "catalog/catalog_files.h"
#include "catalog/catalog_format.h"
#include "catalog/home_file.h"
#include "platform/cleanup.h"
#include "platform/file.h"

namespace qb {

namespace {

// A sort row: the key, then the number of the slot it was made from.
constexpr std::size_t kRowSize = kSortKeySize + sizeof(std::uint32_t);

CatalogResult WriteFailure(const Catalog& catalog, int error) {
  const std::string why = (error == ENOSPC || error == EDQUOT || error == EFBIG)
                              ? std::string("disk full")
                              : std::string(std::strerror(error));
  return {CatalogStatus::kWriteFailed, error,
          "Unable to write to database " + catalog.name() + " (" + why + ")."};
}

// Writes a copy of the catalog file with a new slot table as the scratch
// catalog, flushed, and puts it in place of the catalog. Written in place, a
// table cut short by a failing disk would lose some disks and name others
// twice; this way a failure at any moment leaves the old file or the new one.
CatalogResult ReplaceSlotTable(Catalog& catalog, const std::vector<DiskSlot>& slots) {
  const std::string path = HomeFile(catalog.home(), catalog.name());
  std::string bytes;
  {
    File old;
    std::int64_t size = 0;
    int err = old.Open(path, File::Mode::kRead);
    if (err == 0) err = old.Size(size);
    if (err == 0) {
      bytes.resize(static_cast<std::size_t>(size));
      err = old.ReadAt(0, bytes.data(), bytes.size());
    }
    if (err != 0)
      return {CatalogStatus::kReadFailed, err,
              "Unable to read database " + catalog.name() + " (" + std::strerror(err) + ")."};
  }
  std::string table;
  for (const DiskSlot& slot : slots) table += EncodeDiskSlot(slot);
  if (bytes.size() < kCatalogHeaderSize + table.size())
    return {CatalogStatus::kDamaged, 0,
            "Database " + catalog.name() + " is damaged: it is shorter than its slot table."};
  bytes.replace(kCatalogHeaderSize, table.size(), table);

  Catalog sorted;
  const std::string folder = catalog.FileFolder();
  CatalogResult r = sorted.CreateScratch(folder, bytes);
  if (r.ok()) r = sorted.Flush();
  if (r.ok()) r = catalog.ReplaceWith(sorted);
  if (!r.ok() && sorted.isOpen()) {
    sorted.Close();
    IgnoreCleanupResult(RemoveFile(ScratchCatalogFile(folder)));
  }
  if (r.status == CatalogStatus::kCreateFailed || r.status == CatalogStatus::kWriteFailed)
    return WriteFailure(catalog, r.error);
  return r;
}

}  // namespace

std::array<char, kSortKeySize> SlotSortKey(const DiskSlot& slot, SlotOrder order) {
  std::string name = FixedText(slot.diskName, kDiskNameSize);
  std::string numbers(6, '\0');
  PutInt32(&numbers[0], slot.listPos);
  PutInt16(&numbers[4], slot.fileCount);
  const std::string free = FreeText(slot.freeK);
  std::string key = order == SlotOrder::kByDiskName ? name + numbers + free : free + name + numbers;
  key.resize(kSortKeySize, ' ');
  std::array<char, kSortKeySize> out{};
  std::memcpy(out.data(), key.data(), kSortKeySize);
  return out;
}

void SortSlots(std::vector<DiskSlot>& slots, SlotOrder order) {
  std::vector<char> rows(slots.size() * kRowSize);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const auto key = SlotSortKey(slots[k], order);
    char* row = &rows[k * kRowSize];
    std::memcpy(row, key.data(), kSortKeySize);
    const auto index = static_cast<std::uint32_t>(k);
    std::memcpy(row + kSortKeySize, &index, sizeof index);
  }
  SortRecords(std::span<char>(rows), kRowSize);
  // Each slot goes back whole: the key holds only 4 digits of the free space.
  std::vector<DiskSlot> sorted;
  sorted.reserve(slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    std::uint32_t index = 0;
    std::memcpy(&index, &rows[k * kRowSize + kSortKeySize], sizeof index);
    DiskSlot slot = slots[index];
    if (slot.freeK < 0) slot.freeK = -1;
    sorted.push_back(std::move(slot));
  }
  slots = std::move(sorted);
}

CatalogResult SortCatalogSlots(Catalog& catalog, SlotOrder order) {
  Result<std::vector<DiskSlot>> slots = catalog.ReadSlots();
  if (!slots) return AsCatalogResult(slots.TakeError());
  if (IsScratchName(catalog.name()))
    return {CatalogStatus::kInvalidArgument, 0,
            "Database " + catalog.name() + " is the scratch file of a rebuild; switch to another."};
  if (CatalogResult r = catalog.CheckOwned(); !r.ok()) return r;
  SortSlots(*slots, order);
  return ReplaceSlotTable(catalog, *slots);
}

}  // namespace qb
