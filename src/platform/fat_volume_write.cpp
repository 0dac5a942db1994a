// The few writes a FAT volume takes. Each looks everything up and checks it
// first, then makes the image writable (19 when it is protected) and changes
// only the entries and FAT entries it means to.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dos_services.h"
#include "platform/fat_device.h"
#include "platform/fat_volume.h"

namespace qb {

namespace {

const FatName kNoName = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};

// The check byte long-name pieces carry of their short entry's stored name.
std::uint8_t LongNameChecksum(const std::uint8_t* stored) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + stored[i]);
  }
  return sum;
}

void StoreName(FatSlot& slot, const FatName& name) {
  std::memcpy(slot.bytes.data(), name.data(), name.size());
  if (slot.bytes[0] == kDeletedMark) slot.bytes[0] = 0x05;  // E5h would read as deleted
}

std::size_t IndexOf(const std::vector<FatSlot>& slots, const FatSlot* slot) {
  return static_cast<std::size_t>(slot - slots.data());
}

}  // namespace

int FatVolume::WriteSlot(const FatSlot& slot, const void* bytes, std::size_t size) {
  return device_->Write(geometry_.DirectoryExtent(slot.cluster), slot.offset, bytes, size);
}

long FatVolume::FreeSlot(const Directory& dir) const {
  for (std::size_t i = 0; i < dir.slots.size(); ++i) {
    if (dir.slots[i].IsFree()) return static_cast<long>(i);
  }
  return -1;
}

int FatVolume::PutEntry(const Directory& dir, long index, const FatSlot& entry) {
  const auto i = static_cast<std::size_t>(index);
  const bool wasEnd = dir.slots[i].IsEnd();
  if (const int rc = WriteSlot(dir.slots[i], entry.bytes.data(), kDirEntryBytes)) return rc;
  // Whatever lies past an end mark was never part of the directory; keep it out.
  if (wasEnd && i + 1 < dir.slots.size() && !dir.slots[i + 1].IsEnd()) {
    const std::uint8_t end = 0;
    if (const int rc = WriteSlot(dir.slots[i + 1], &end, 1)) return rc;
  }
  return 0;
}

int FatVolume::WriteBootLabel(const FatName& label) {
  if (geometry_.labelOffset == 0) return 0;
  if (const int rc = device_->Write(geometry_.ReservedSectorExtent(0), geometry_.labelOffset,
                                    label.data(), label.size())) {
    return rc;
  }
  if (geometry_.backupBootSector != 0) {
    // The copy gets the same label when it has the same kind of boot sector.
    const std::uint64_t backup =
        static_cast<std::uint64_t>(geometry_.backupBootSector) * geometry_.sectorBytes;
    std::uint8_t signature = 0;
    if (const int rc = device_->Read(backup + geometry_.labelOffset - 5, &signature, 1)) return rc;
    if (signature == 0x29) {
      const FatExtent copy = geometry_.ReservedSectorExtent(geometry_.backupBootSector);
      const std::uint64_t at = backup + geometry_.labelOffset;
      if (const int rc = device_->Write(copy, at, label.data(), label.size())) return rc;
    }
  }
  return 0;
}

int FatVolume::UpdateFsInfo() {
  if (geometry_.fatBits != 32 || geometry_.fsinfoSector == 0) return 0;
  const std::uint64_t at =
      static_cast<std::uint64_t>(geometry_.fsinfoSector) * geometry_.sectorBytes;
  std::array<std::uint8_t, 512> info{};
  if (const int rc = device_->Read(at, info.data(), info.size())) return rc;
  if (Le32(info.data()) != 0x41615252 || Le32(info.data() + 484) != 0x61417272) return 0;
  std::uint32_t freeClusters = 0;
  if (const int rc = fat_.CountFree(freeClusters)) return rc;
  std::array<std::uint8_t, 4> count{};
  PutLe32(count.data(), freeClusters);
  return device_->Write(geometry_.ReservedSectorExtent(geometry_.fsinfoSector), at + 488,
                        count.data(), count.size());
}

int FatVolume::CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) {
  writer.reset();
  Directory parent;
  if (const int rc =
          OpenDirectory(DosPath(file.begin(), file.end() - (file.empty() ? 0 : 1)), parent)) {
    return rc;
  }
  if (const int rc = device_->MakeWritable()) return rc;
  return dos::kAccessDenied;  // copying onto a diskette would need new clusters
}

int FatVolume::CreateEmptyFile(const DosPath& file) {
  if (file.empty()) return dos::kAccessDenied;
  Directory parent;
  if (const int rc = OpenDirectory(DosPath(file.begin(), file.end() - 1), parent)) return rc;
  FatName name;
  if (!ToFatName(file.back(), name)) return dos::kPathNotFound;
  // Taken also by an entry left out of listings as damage.
  for (const FatSlot* slot : LiveEntries(parent.slots)) {
    if (!slot->IsLabel() && SameName(slot->Name(), name)) return dos::kAccessDenied;
  }
  const long index = FreeSlot(parent);
  if (index < 0) return dos::kAccessDenied;  // a full directory; no cluster is added
  if (const int rc = device_->MakeWritable()) return rc;
  FatSlot entry;
  StoreName(entry, name);
  entry.bytes[11] = dos::kAttrArchive;
  std::uint32_t date = 0, time = 0;
  DosNow(date, time);
  PutLe16(entry.bytes.data() + 14, time);  // created
  PutLe16(entry.bytes.data() + 16, date);
  PutLe16(entry.bytes.data() + 18, date);  // last access
  PutLe16(entry.bytes.data() + 22, time);  // written
  PutLe16(entry.bytes.data() + 24, date);
  if (const int rc = PutEntry(parent, index, entry)) return rc;
  return device_->Flush();
}

int FatVolume::DeleteFile(const DosPath& file) {
  Directory parent;
  const FatSlot* slot = nullptr;
  if (const int rc = Locate(file, parent, slot)) return rc;
  if (slot->Attribute() & (dos::kAttrDirectory | dos::kAttrReadOnly)) return dos::kAccessDenied;
  std::vector<std::uint32_t> chain;
  const std::uint32_t first = slot->FirstCluster(geometry_.fatBits);
  if (first != 0) {
    // A broken chain is left alone: freeing it could free someone else's clusters.
    if (const int rc = fat_.Chain(first, 0, chain)) return rc;
  }
  // The long-name pieces just before the entry go with it.
  const std::size_t index = IndexOf(parent.slots, slot);
  const std::uint8_t check = LongNameChecksum(slot->bytes.data());
  std::size_t from = index;
  while (from > 0) {
    const FatSlot& before = parent.slots[from - 1];
    if (before.IsFree() || !before.IsLongName() || before.bytes[13] != check) break;
    --from;
  }
  if (const int rc = device_->MakeWritable()) return rc;
  for (std::size_t i = from; i <= index; ++i) {
    if (const int rc = WriteSlot(parent.slots[i], &kDeletedMark, 1)) return rc;
  }
  for (const std::uint32_t cluster : chain) {
    if (const int rc = fat_.Set(cluster, 0)) return rc;
  }
  if (!chain.empty()) {
    if (const int rc = UpdateFsInfo()) return rc;
  }
  return device_->Flush();
}

int FatVolume::WriteLabel(std::string_view label) {
  FatName name;
  name.fill(' ');
  std::copy_n(label.begin(), std::min(label.size(), name.size()), name.begin());
  Directory root;
  if (const int rc = ReadDir(0, root)) return rc;
  const FatSlot* existing = FindLabel(root);
  const long index =
      existing != nullptr ? static_cast<long>(IndexOf(root.slots, existing)) : FreeSlot(root);
  if (index < 0) return dos::kAccessDenied;  // a full root; no cluster is added
  if (const int rc = device_->MakeWritable()) return rc;
  if (existing != nullptr) {
    FatSlot renamed = *existing;
    StoreName(renamed, name);
    if (const int rc = WriteSlot(renamed, renamed.bytes.data(), name.size())) return rc;
  } else {
    FatSlot entry;
    StoreName(entry, name);
    entry.bytes[11] = dos::kAttrVolume;
    std::uint32_t date = 0, time = 0;
    DosNow(date, time);
    PutLe16(entry.bytes.data() + 22, time);
    PutLe16(entry.bytes.data() + 24, date);
    if (const int rc = PutEntry(root, index, entry)) return rc;
  }
  if (const int rc = WriteBootLabel(name)) return rc;
  return device_->Flush();
}

int FatVolume::DeleteLabel() {
  Directory root;
  if (const int rc = ReadDir(0, root)) return rc;
  const FatSlot* existing = FindLabel(root);
  if (existing == nullptr) return 0;
  if (const int rc = device_->MakeWritable()) return rc;
  if (const int rc = WriteSlot(*existing, &kDeletedMark, 1)) return rc;
  if (const int rc = WriteBootLabel(kNoName)) return rc;
  return device_->Flush();
}

}  // namespace qb
