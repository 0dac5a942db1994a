/*
 * Opens a FAT volume from a host path or an open device and serves reads of it as a drive.
 * OpenFatVolume locates the geometry and wraps the device in a FatVolume, which owns one FatTable
 * shared over that device. Every path lookup starts at the root through ReadDir, and OpenDirectory
 * then walks each name with Find, which sees only the entries Named keeps. The walk refuses
 * entries that lead back along the path, and folders whose ".." names another parent. Locate,
 * Stat, List and OpenFile build on that walk, while the label, facts and free space read the root,
 * the geometry or the table directly.
 */
#include "platform/fat_volume.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/dos_codes.h"
#include "platform/fat_device.h"
#include "platform/fat_file.h"
#include "platform/text.h"

namespace qb {

int OpenFatVolume(const std::string& hostPath, std::unique_ptr<Volume>& volume) {
  auto device = std::make_shared<FatDevice>();
  // Any nonzero code from Open is returned as it is, and volume is left untouched.
  if (const int rc = device->Open(hostPath, false)) return rc;
  return OpenFatVolume(std::move(device), volume);
}

int OpenFatVolume(std::shared_ptr<FatDevice> device, std::unique_ptr<Volume>& volume) {
  FatGeometry geometry;
  // On failure volume keeps whatever the caller passed in.
  if (const int rc = LocateFatVolume(*device, geometry)) return rc;
  volume = std::make_unique<FatVolume>(std::move(device), geometry);
  return 0;
}

// fat_ is built from the members, not the parameters, because device has been moved by then; this
// works because device_ and geometry_ are declared, and so initialized, before fat_.
FatVolume::FatVolume(std::shared_ptr<FatDevice> device, const FatGeometry& geometry)
    : device_(std::move(device)),
      geometry_(geometry),
      fat_(std::make_shared<FatTable>(*device_, geometry_)) {}

int FatVolume::ReadDir(std::uint32_t cluster, Directory& dir) {
  // Cluster 0 stands for the root, which ReadDirectory reads in place of a chain.
  dir.cluster = cluster;
  return ReadDirectory(*device_, *fat_, geometry_, cluster, dir.slots);
}

std::vector<const FatSlot*> FatVolume::Named(const Directory& dir, int& damaged) const {
  std::vector<const FatSlot*> named;
  std::unordered_set<std::uint32_t> folders;
  for (const FatSlot* slot : LiveEntries(dir.slots)) {
    if (slot->IsLabel()) continue;
    const FatName name = slot->Name();
    const bool folder = (slot->Attribute() & dos::kAttrDirectory) != 0;
    // "." and ".." are a folder's entries for itself and its parent, never files.
    bool sound = IsDosName(name) && (folder || !IsDotName(name));
    if (sound && folder && !IsDotName(name)) {
      // Two entries of one folder leading to the same clusters: a walk would
      // go through that folder twice (and through each folder below it).
      const std::uint32_t cluster = slot->FirstCluster(geometry_.fatBits);
      // The set lives for one call, so duplicates are caught only within one directory, and
      // cluster 0 is never counted as one. Example: two folder entries at cluster 40 keep the
      // first, and the second's failed insert makes it damage.
      sound = cluster == 0 || folders.insert(cluster).second;
    }
    if (sound) {
      named.push_back(slot);
    } else {
      // damaged is only added to, so the caller must zero it first.
      ++damaged;
    }
  }
  return named;
}

const FatSlot* FatVolume::Find(const Directory& dir, const FatName& name) const {
  int damaged = 0;
  // Entries that Named leaves out as damage can never be found by name; the count is thrown away.
  for (const FatSlot* slot : Named(dir, damaged)) {
    if (SameName(slot->Name(), name)) return slot;
  }
  return nullptr;
}

bool FatVolume::NamesParent(const Directory& dir, std::uint32_t parent) const {
  for (const FatSlot* slot : LiveEntries(dir.slots)) {
    const FatName name = slot->Name();
    // name[1] tells ".." from "."; only the first ".." found decides the result.
    if (!IsDotName(name) || name[1] != '.') continue;
    const std::uint32_t cluster = slot->FirstCluster(geometry_.fatBits);
    // ".." gives the root as 0, also on FAT32, where some write its cluster.
    return cluster == parent || (parent == geometry_.rootCluster && cluster == 0);
  }
  // A folder with no ".." entry fails the check, so OpenDirectory refuses it.
  return false;
}

int FatVolume::OpenDirectory(const DosPath& path, Directory& dir) {
  if (const int rc = ReadDir(0, dir)) return rc;
  // The directories on the way down. A damaged entry that leads back to one
  // of them would make a folder contain itself, and a tree walk endless.
  std::vector<std::uint32_t> onTheWay{geometry_.rootCluster};
  for (const std::string& part : path) {
    FatName name;
    const FatSlot* slot = ToFatName(part, name) ? Find(dir, name) : nullptr;
    if (slot == nullptr || (slot->Attribute() & dos::kAttrDirectory) == 0) {
      return dos::kPathNotFound;
    }
    const std::uint32_t cluster = slot->FirstCluster(geometry_.fatBits);
    // Only ".." may point at the root with cluster 0; a subdirectory may not.
    if (cluster == 0) return dos::kDataError;
    // Example: for A\B, if B's entry holds A's first cluster, that cluster is already on the way
    // and the walk stops with a data error.
    if (std::find(onTheWay.begin(), onTheWay.end(), cluster) != onTheWay.end()) {
      return dos::kDataError;
    }
    // The parent is taken before the push, so it is the directory this entry was found in.
    const std::uint32_t parent = onTheWay.back();
    onTheWay.push_back(cluster);
    if (const int rc = ReadDir(cluster, dir)) return rc;
    // A folder reached from a directory other than its own parent is reached
    // through an entry that does not belong to it: one more way into it.
    if (!NamesParent(dir, parent)) return dos::kDataError;
  }
  // dir holds the last directory read, which is the root for an empty path.
  return 0;
}

int FatVolume::Locate(const DosPath& path, Directory& parent, const FatSlot*& slot) {
  slot = nullptr;
  if (path.empty()) return dos::kFileNotFound;
  // All names but the last, which is looked up in that folder.
  const DosPath folder(path.begin(), path.end() - 1);
  if (const int rc = OpenDirectory(folder, parent)) return rc;
  FatName name;
  // slot points into parent.slots, so it stays valid only while parent lives unchanged.
  if (ToFatName(path.back(), name)) slot = Find(parent, name);
  return slot != nullptr ? 0 : dos::kFileNotFound;
}

const FatSlot* FatVolume::FindLabel(const Directory& root) const {
  for (const FatSlot* slot : LiveEntries(root.slots)) {
    if (slot->IsLabel()) return slot;
  }
  return nullptr;
}

DirEntry FatVolume::ToDirEntry(const FatSlot& slot) const {
  DirEntry entry;
  entry.name = ShortName(slot.Name());
  entry.attribute = slot.Attribute();
  // Folders report size 0 whatever their entry holds.
  entry.size = (entry.attribute & dos::kAttrDirectory) ? 0 : slot.Size();
  entry.date = static_cast<std::uint16_t>(slot.DosDate());
  entry.time = static_cast<std::uint16_t>(slot.DosTime());
  entry.firstCluster = slot.FirstCluster(geometry_.fatBits);
  return entry;
}

int FatVolume::List(const DosPath& dir, std::vector<DirEntry>& entries, int& damaged) {
  entries.clear();
  damaged = 0;
  Directory directory;
  if (const int rc = OpenDirectory(dir, directory)) return rc;
  for (const FatSlot* slot : Named(directory, damaged)) {
    entries.push_back(ToDirEntry(*slot));
    // The slot's index is its distance from the vector's start; this holds because Named returns
    // pointers into directory.slots.
    entries.back().longName =
        LongNameOf(directory.slots, static_cast<std::size_t>(slot - directory.slots.data()));
  }
  return 0;
}

int FatVolume::Stat(const DosPath& path, DirEntry& entry) {
  if (path.empty()) {
    // Reading the root proves the volume readable, as a search would.
    Directory root;
    if (const int rc = ReadDir(0, root)) return rc;
    entry = DirEntry{};
    entry.attribute = dos::kAttrDirectory;
    return 0;
  }
  Directory parent;
  const FatSlot* slot = nullptr;
  if (const int rc = Locate(path, parent, slot)) return rc;
  entry = ToDirEntry(*slot);
  return 0;
}

int FatVolume::OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) {
  Directory parent;
  const FatSlot* slot = nullptr;
  if (const int rc = Locate(file, parent, slot)) return rc;
  if (slot->Attribute() & dos::kAttrDirectory) return dos::kAccessDenied;
  const std::uint32_t size = slot->Size();
  const std::uint32_t first = slot->FirstCluster(geometry_.fatBits);
  // Rounds up in 64 bits so a size near 4 GiB cannot overflow: 5000 bytes with 2048-byte clusters
  // gives (5000 + 2047) / 2048 = 3.
  const auto needed = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(size) + geometry_.clusterBytes - 1) / geometry_.clusterBytes);
  std::vector<std::uint32_t> chain;
  int chainError = 0;
  if (needed > 0) {
    // A file whose size needs more clusters than the volume has is damaged.
    if (first == 0 || needed > geometry_.clusterCount) {
      chainError = dos::kDataError;
    } else {
      chainError = fat_->Chain(first, needed, chain);
    }
  }
  // The open itself returns 0 even when the chain is bad; chainError is handed to the reader
  // instead.
  reader = std::make_unique<FatFileReader>(device_, geometry_, std::move(chain), chainError, size,
                                           FromDosTime(slot->DosDate(), slot->DosTime()));
  return 0;
}

int FatVolume::ReadLabel(std::string& label) {
  label.clear();
  Directory root;
  if (const int rc = ReadDir(0, root)) return rc;
  const FatSlot* slot = FindLabel(root);
  if (slot == nullptr) return dos::kNoMoreFiles;
  const FatName name = slot->Name();
  // Trailing blanks of the 11-byte name are dropped.
  label = WithoutTrailingBlanks(std::string(name.begin(), name.end()));
  return 0;
}

int FatVolume::Identity(VolumeIdentity& identity) {
  identity = VolumeIdentity{device_->hostDevice(), device_->hostInode(), geometry_.serial};
  return 0;
}

int FatVolume::Facts(VolumeFacts& facts) {
  facts = VolumeFacts{};
  facts.fatType = geometry_.fatBits;
  facts.bytesPerSector = geometry_.sectorBytes;
  facts.sectorsPerCluster = geometry_.clusterSectors;
  facts.totalSectors = geometry_.totalSectors;
  facts.mediaByte = geometry_.mediaByte;
  facts.serial = geometry_.serial;
  const std::string_view oem(geometry_.oemName.data(), geometry_.oemName.size());
  // Trailing blanks and NULs are trimmed: "ABC  " becomes "ABC", and an all-blank name becomes
  // empty.
  const std::size_t end = oem.find_last_not_of(std::string_view(" \0", 2));
  facts.oemName =
      end == std::string_view::npos ? std::string() : std::string(oem.substr(0, end + 1));
  return 0;
}

int FatVolume::FreeSpace(std::uint64_t& bytes) {
  bytes = 0;
  std::uint32_t freeClusters = 0;
  if (const int rc = fat_->CountFree(freeClusters)) return rc;
  // Multiplied in 64 bits, because free bytes can exceed 32 bits.
  bytes = static_cast<std::uint64_t>(freeClusters) * geometry_.clusterBytes;
  return 0;
}

}  // namespace qb
