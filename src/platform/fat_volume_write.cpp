// The few writes a FAT volume takes. Each looks everything up and checks it
// first, then makes the image writable (19 when it is protected) and changes
// only the entries and FAT entries it means to. A copied file is written by
// FatFileWriter.
#include <algorithm>

#include "platform/dos_services.h"
#include "platform/fat_device.h"
#include "platform/fat_file_writer.h"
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

std::size_t IndexOf(const std::vector<FatSlot>& slots, const FatSlot* slot) {
  return static_cast<std::size_t>(slot - slots.data());
}

}  // namespace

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

int FatVolume::CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) {
  writer.reset();
  if (file.empty()) return dos::kAccessDenied;
  Directory parent;
  if (const int rc = OpenDirectory(DosPath(file.begin(), file.end() - 1), parent)) return rc;
  FatName name;
  if (!ToFatName(file.back(), name)) return dos::kPathNotFound;
  auto created = std::make_unique<FatFileWriter>(device_, fat_, geometry_, parent.cluster, name);
  if (const int rc = created->Check()) return rc;
  if (const int rc = device_->MakeWritable()) return rc;
  writer = std::move(created);
  return 0;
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
  const long index = FreeSlot(parent.slots);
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
  if (const int rc =
          PutEntry(*device_, geometry_, parent.slots, static_cast<std::size_t>(index), entry)) {
    return rc;
  }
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
    if (const int rc = fat_->Chain(first, 0, chain)) return rc;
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
    if (const int rc = WriteSlot(*device_, geometry_, parent.slots[i], &kDeletedMark, 1)) {
      return rc;
    }
  }
  for (const std::uint32_t cluster : chain) {
    if (const int rc = fat_->Set(cluster, 0)) return rc;
  }
  if (!chain.empty()) {
    if (const int rc = fat_->WriteFreeSummary()) return rc;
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
      existing != nullptr ? static_cast<long>(IndexOf(root.slots, existing)) : FreeSlot(root.slots);
  if (index < 0) return dos::kAccessDenied;  // a full root; no cluster is added
  if (const int rc = device_->MakeWritable()) return rc;
  if (existing != nullptr) {
    FatSlot renamed = *existing;
    StoreName(renamed, name);
    if (const int rc = WriteSlot(*device_, geometry_, renamed, renamed.bytes.data(), name.size())) {
      return rc;
    }
  } else {
    FatSlot entry;
    StoreName(entry, name);
    entry.bytes[11] = dos::kAttrVolume;
    std::uint32_t date = 0, time = 0;
    DosNow(date, time);
    PutLe16(entry.bytes.data() + 22, time);
    PutLe16(entry.bytes.data() + 24, date);
    if (const int rc =
            PutEntry(*device_, geometry_, root.slots, static_cast<std::size_t>(index), entry)) {
      return rc;
    }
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
  if (const int rc = WriteSlot(*device_, geometry_, *existing, &kDeletedMark, 1)) return rc;
  if (const int rc = WriteBootLabel(kNoName)) return rc;
  return device_->Flush();
}

}  // namespace qb
