// The few writes a FAT volume takes. Each looks everything up and checks it
// first (the chains it will free or write into among it), then makes the
// image writable (19 when it is protected) and changes only the entries and
// FAT entries it means to. A copied file is written by FatFileWriter.
#include <algorithm>

#include "platform/dos_codes.h"
#include "platform/fat_chains.h"
#include "platform/fat_device.h"
#include "platform/fat_file_writer.h"
#include "platform/fat_volume.h"

namespace qb {

namespace {

// What WriteBootLabel puts in the boot sector when DeleteLabel removes the directory label.
const FatName kNoName = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};

// The check byte long-name pieces carry of their short entry's stored name.
std::uint8_t LongNameChecksum(const std::uint8_t* stored) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    // A right rotation of sum, then the next byte is added modulo 256. Example: after 'A' (0x41)
    // the sum is 0x41, and the next step is 0x80 + 0x20 + the second byte.
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + stored[i]);
  }
  return sum;
}

std::size_t IndexOf(const std::vector<FatSlot>& slots, const FatSlot* slot) {
  // slot must point into slots, or the difference is meaningless.
  return static_cast<std::size_t>(slot - slots.data());
}

}  // namespace

int FatVolume::WriteBootLabel(const FatName& label) {
  // A labelOffset of 0 means the boot sector has no label field, so nothing is written and the
  // call succeeds.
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
    // Reads the one byte five before the label in the backup copy; the copy is written only when
    // that byte is 0x29.
    if (const int rc = device_->Read(backup + geometry_.labelOffset - 5, &signature, 1)) return rc;
    if (signature == 0x29) {
      const FatExtent copy = geometry_.ReservedSectorExtent(geometry_.backupBootSector);
      const std::uint64_t at = backup + geometry_.labelOffset;
      if (const int rc = device_->Write(copy, at, label.data(), label.size())) return rc;
    }
  }
  return 0;
}

int FatVolume::BeginWrite() {
  // damage_ is cleared at the start of every write, so WriteDamage reports only the last write's
  // refusal, and a decoded image is refused before any lookup.
  damage_ = VolumeDamage{};
  return device_->decoded() ? dos::kWriteProtected : 0;
}

int FatVolume::Refuse(VolumeDamage damage) {
  damage_ = std::move(damage);
  return dos::kWriteProtected;
}

int FatVolume::CheckChains(const DosPath& folderPath, const Directory& folder,
                           const DosPath& freedPath, const FatSlot* freed, bool takesClusters) {
  // The FAT32 root lives in clusters, while the FAT12 and FAT16 root (cluster 0) is a fixed area
  // with no chain.
  const bool folderInClusters = folder.cluster != 0 || geometry_.fatBits == 32;
  const std::uint32_t freedFirst = freed != nullptr ? freed->FirstCluster(geometry_.fatBits) : 0;
  // A write into the fixed root that frees and takes no cluster cannot
  // reach any chain; a volume kept read-only refuses every write anyway.
  if (!folderInClusters && freedFirst == 0 && !takesClusters) return 0;
  if (device_->keptReadOnly()) return 0;
  const std::uint32_t folderFirst = folder.cluster != 0 ? folder.cluster : geometry_.rootCluster;
  // Only the whole-volume path below withholds reached free clusters; this per-chain path checks
  // the freed chain and the folder chain and nothing else.
  if (geometry_.clusterCount > FatSurvey::kMostClusters) {
    // Too large to walk whole at every write: each chain involved on its own.
    std::vector<std::uint32_t> reached;
    ChainFaults faults;
    if (freedFirst != 0) {
      const std::uint32_t needed = ClustersNeeded(geometry_, freed->Size());
      if (const int rc = FollowChain(*fat_, geometry_, freedFirst, needed, faults, reached)) {
        return rc;
      }
      // The freed chain is checked first, so its damage is reported under freedPath before the
      // folder is walked.
      if (faults.Worst() != VolumeDamage::Kind::kNone) return Refuse({faults.Worst(), freedPath});
    }
    if (folderInClusters) {
      if (const int rc =
              FollowChain(*fat_, geometry_, folderFirst, std::nullopt, faults, reached)) {
        return rc;
      }
      if (faults.Worst() != VolumeDamage::Kind::kNone) return Refuse({faults.Worst(), folderPath});
    }
    return 0;
  }
  FatSurvey survey;
  if (const int rc = survey.Build(*device_, *fat_, geometry_)) return rc;
  if (freedFirst != 0) {
    if (const auto worst = survey.FaultsOf(*freed).Worst(); worst != VolumeDamage::Kind::kNone) {
      return Refuse({worst, freedPath});
    }
  }
  if (folderInClusters) {
    if (const auto worst = survey.FolderFaults(folder.cluster).Worst();
        worst != VolumeDamage::Kind::kNone) {
      return Refuse({worst, folderPath});
    }
  }
  // Free clusters that some chain still reaches are withheld, so that TakeFree in later file
  // writes never hands them out.
  for (const std::uint32_t cluster : survey.reachedFree()) fat_->Withhold(cluster);
  return 0;
}

int FatVolume::CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) {
  // Reset first, so every failing return leaves the caller with no writer.
  writer.reset();
  if (const int rc = BeginWrite()) return rc;
  if (file.empty()) return dos::kAccessDenied;
  const DosPath folderPath(file.begin(), file.end() - 1);
  Directory parent;
  if (const int rc = OpenDirectory(folderPath, parent)) return rc;
  FatName name;
  if (!ToFatName(file.back(), name)) return dos::kPathNotFound;
  const FatSlot* older = EntryNamed(parent.slots, name);
  // An older entry counts as freed only when FatFileWriter::Replaces accepts it; then its chain is
  // checked too.
  if (older != nullptr && !FatFileWriter::Replaces(*older)) older = nullptr;
  if (const int rc = CheckChains(folderPath, parent, file, older, true)) return rc;
  auto created = std::make_unique<FatFileWriter>(device_, fat_, geometry_, parent.cluster, name);
  // The writer's own check runs before MakeWritable, so a refusal writes nothing.
  if (const int rc = created->Check()) return rc;
  if (const int rc = device_->MakeWritable()) return rc;
  writer = std::move(created);
  return 0;
}

int FatVolume::CreateEmptyFile(const DosPath& file) {
  if (const int rc = BeginWrite()) return rc;
  if (file.empty()) return dos::kAccessDenied;
  const DosPath folderPath(file.begin(), file.end() - 1);
  Directory parent;
  if (const int rc = OpenDirectory(folderPath, parent)) return rc;
  FatName name;
  if (!ToFatName(file.back(), name)) return dos::kPathNotFound;
  // Taken also by an entry left out of listings as damage.
  if (EntryNamed(parent.slots, name) != nullptr) return dos::kAccessDenied;
  const long index = FreeSlot(parent.slots);
  // A negative index means no free slot.
  if (index < 0) return dos::kAccessDenied;  // a full directory; no cluster is added
  if (const int rc = CheckChains(folderPath, parent, {}, nullptr, false)) return rc;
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
  // Flush runs only after the entry is stored; an error from PutEntry returns before it.
  return device_->Flush();
}

int FatVolume::DeleteFile(const DosPath& file) {
  if (const int rc = BeginWrite()) return rc;
  Directory parent;
  const FatSlot* slot = nullptr;
  if (const int rc = Locate(file, parent, slot)) return rc;
  // Folders and read-only files are refused before any chain is checked.
  if (slot->Attribute() & (dos::kAttrDirectory | dos::kAttrReadOnly)) return dos::kAccessDenied;
  if (const int rc =
          CheckChains(DosPath(file.begin(), file.end() - 1), parent, file, slot, false)) {
    return rc;
  }
  std::vector<std::uint32_t> chain;
  const std::uint32_t first = slot->FirstCluster(geometry_.fatBits);
  if (first != 0) {
    // A broken chain is left alone: freeing it could free someone else's clusters.
    if (const int rc = fat_->Chain(first, 0, chain)) return rc;
  }
  // The long-name pieces just before the entry go with it.
  const std::size_t index = IndexOf(parent.slots, slot);
  // A long-name piece belongs to this entry only when its byte 13 equals this checksum of the
  // short name.
  const std::uint8_t check = LongNameChecksum(slot->bytes.data());
  std::size_t from = index;
  // Walks back from the entry. Example: at index 5, with matching long-name pieces at 4 and 3 and
  // a short entry at 2, from ends at 3, and slots 3 to 5 are marked deleted.
  while (from > 0) {
    const FatSlot& before = parent.slots[from - 1];
    if (before.IsFree() || !before.IsLongName() || before.bytes[13] != check) break;
    --from;
  }
  // The image is made writable only after every lookup and check has passed.
  if (const int rc = device_->MakeWritable()) return rc;
  for (std::size_t i = from; i <= index; ++i) {
    // Entries are marked deleted first, and the FAT entries are zeroed afterwards, one cluster at
    // a time.
    if (const int rc = WriteSlot(*device_, geometry_, parent.slots[i], &kDeletedMark, 1)) {
      return rc;
    }
  }
  for (const std::uint32_t cluster : chain) {
    if (const int rc = fat_->Set(cluster, 0)) return rc;
  }
  // The free summary is rewritten only when clusters were freed, which an empty file never does.
  if (!chain.empty()) {
    if (const int rc = fat_->WriteFreeSummary()) return rc;
  }
  return device_->Flush();
}

int FatVolume::WriteLabel(std::string_view label) {
  if (const int rc = BeginWrite()) return rc;
  FatName name;
  name.fill(' ');
  // The label is cut to 11 characters and padded with blanks; it is not otherwise changed or
  // checked.
  std::copy_n(label.begin(), std::min(label.size(), name.size()), name.begin());
  Directory root;
  if (const int rc = ReadDir(0, root)) return rc;
  const FatSlot* existing = FindLabel(root);
  // The existing label's slot is reused, so at most one label entry results.
  const long index =
      existing != nullptr ? static_cast<long>(IndexOf(root.slots, existing)) : FreeSlot(root.slots);
  if (index < 0) return dos::kAccessDenied;  // a full root; no cluster is added
  if (const int rc = CheckChains({}, root, {}, nullptr, false)) return rc;
  if (const int rc = device_->MakeWritable()) return rc;
  if (existing != nullptr) {
    FatSlot renamed = *existing;
    StoreName(renamed, name);
    // Only the name bytes of the copy are written, so the attribute and times already on disk
    // stay.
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
  // The boot sector label follows the directory label, and only after that entry is written.
  if (const int rc = WriteBootLabel(name)) return rc;
  return device_->Flush();
}

int FatVolume::DeleteLabel() {
  if (const int rc = BeginWrite()) return rc;
  Directory root;
  if (const int rc = ReadDir(0, root)) return rc;
  const FatSlot* existing = FindLabel(root);
  // With no label there is nothing to do: 0, without making the image writable.
  if (existing == nullptr) return 0;
  if (const int rc = CheckChains({}, root, {}, nullptr, false)) return rc;
  if (const int rc = device_->MakeWritable()) return rc;
  if (const int rc = WriteSlot(*device_, geometry_, *existing, &kDeletedMark, 1)) return rc;
  if (const int rc = WriteBootLabel(kNoName)) return rc;
  return device_->Flush();
}

}  // namespace qb
