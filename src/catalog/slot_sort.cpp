#include "catalog/slot_sort.h"

#include <cstring>
#include <span>

#include "catalog/catalog_format.h"

namespace qb {

namespace {

// A sort row: the key, then the number of the slot it was made from.
constexpr std::size_t kRowSize = kSortKeySize + sizeof(std::uint32_t);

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
  std::vector<DiskSlot> slots;
  if (CatalogResult r = catalog.ReadSlots(slots); !r.ok()) return r;
  SortSlots(slots, order);
  if (CatalogResult r = catalog.WriteAllSlots(slots); !r.ok()) return r;
  return catalog.Reload();
}

}  // namespace qb
