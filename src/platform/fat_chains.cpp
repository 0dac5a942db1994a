#include "platform/fat_chains.h"

#include <unordered_set>

#include "platform/dos_codes.h"
#include "platform/fat_table.h"

namespace qb {

namespace {

// DOS paths end long before this; a deeper tree is a folder inside itself.
constexpr int kDeepestFolder = 64;

}  // namespace

VolumeDamage::Kind ChainFaults::Worst() const {
  using Kind = VolumeDamage::Kind;
  if (sharedWithFile) return Kind::kSharedWithFile;
  if (sharedWithFolder) return Kind::kSharedWithFolder;
  if (loops) return Kind::kLoops;
  if (stray) return Kind::kStray;
  if (tooLong) return Kind::kTooLong;
  return Kind::kNone;
}

std::uint32_t ClustersNeeded(const FatGeometry& geometry, std::uint32_t size) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + geometry.clusterBytes - 1) /
                                    geometry.clusterBytes);
}

int FollowChain(FatTable& fat, const FatGeometry& geometry, std::uint32_t first,
                std::optional<std::uint32_t> needed, ChainFaults& faults,
                std::vector<std::uint32_t>& reached) {
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t cluster = first;;) {
    if (!geometry.ValidCluster(cluster)) {
      faults.stray = true;
      break;
    }
    if (!seen.insert(cluster).second) {
      faults.loops = true;
      break;
    }
    reached.push_back(cluster);
    std::uint32_t next = 0;
    if (const int rc = fat.Get(cluster, next)) return rc;
    if (fat.IsEnd(next)) break;
    // A cluster the table shows free or bad ends no chain: the chain is
    // broken there, and the cluster is still reached.
    if (next == 0 || fat.IsBad(next)) {
      faults.stray = true;
      break;
    }
    cluster = next;
  }
  if (needed && reached.size() > *needed) faults.tooLong = true;
  return 0;
}

int FatSurvey::Build(FatDevice& device, FatTable& fat, const FatGeometry& geometry) {
  device_ = &device;
  fat_ = &fat;
  geometry_ = geometry;
  owners_.clear();
  bySlot_.clear();
  byFolder_.clear();
  reachedFree_.clear();
  ownerOf_.assign(static_cast<std::size_t>(geometry.clusterCount) + 2, 0);
  std::vector<std::uint32_t> root;
  if (geometry.fatBits == 32) {
    // The root of FAT32 is a chain like a folder's, with no entry naming it.
    owners_.push_back(Owner{true, {}});
    byFolder_.emplace(0, 0);  // how a volume names its root
    byFolder_.emplace(geometry.rootCluster, 0);
    if (const int rc = Claim(0, geometry.rootCluster, std::nullopt, root)) return rc;
  }
  return Walk(root, 0);
}

int FatSurvey::Walk(const std::vector<std::uint32_t>& clusters, int depth) {
  // The slots as far as the chain reaches, up to the end mark.
  std::vector<FatSlot> slots;
  if (clusters.empty()) {
    if (geometry_.fatBits == 32) return 0;
    if (const int rc = ReadDirectory(*device_, *fat_, geometry_, 0, slots)) return rc;
  } else if (const int rc = ReadDirectoryClusters(*device_, geometry_, clusters, slots)) {
    return rc;
  }
  for (const FatSlot* slot : LiveEntries(slots)) {
    if (slot->IsLabel()) continue;
    const bool folder = (slot->Attribute() & dos::kAttrDirectory) != 0;
    // A folder's "." and ".." are the folder itself and its parent.
    if (folder && IsDotName(slot->Name())) continue;
    const std::size_t id = owners_.size();
    owners_.push_back(Owner{folder, {}});
    bySlot_.emplace(slot->offset, id);
    const std::uint32_t first = slot->FirstCluster(geometry_.fatBits);
    if (first == 0) continue;  // no chain: nothing to free or share
    const std::optional<std::uint32_t> needed =
        folder ? std::nullopt : std::optional(ClustersNeeded(geometry_, slot->Size()));
    std::vector<std::uint32_t> reached;
    if (const int rc = Claim(id, first, needed, reached)) return rc;
    // A folder whose chain is walked already as a folder's (a second way
    // into it, or back up the tree) adds nothing.
    if (!folder || reached.empty() || !byFolder_.emplace(first, id).second ||
        depth + 1 > kDeepestFolder) {
      continue;
    }
    if (const int rc = Walk(reached, depth + 1)) return rc;
  }
  return 0;
}

int FatSurvey::Claim(std::size_t id, std::uint32_t first, std::optional<std::uint32_t> needed,
                     std::vector<std::uint32_t>& reached) {
  ChainFaults faults;
  reached.clear();
  if (const int rc = FollowChain(*fat_, geometry_, first, needed, faults, reached)) return rc;
  if (faults.stray && !reached.empty()) {
    std::uint32_t value = 1;
    if (const int rc = fat_->Get(reached.back(), value)) return rc;
    if (value == 0) reachedFree_.push_back(reached.back());
  }
  const bool folder = owners_[id].folder;
  for (const std::uint32_t cluster : reached) {
    std::uint32_t& owner = ownerOf_[cluster];
    if (owner == 0) {
      owner = static_cast<std::uint32_t>(id + 1);
      continue;
    }
    Owner& other = owners_[owner - 1];
    (other.folder ? faults.sharedWithFolder : faults.sharedWithFile) = true;
    (folder ? other.faults.sharedWithFolder : other.faults.sharedWithFile) = true;
  }
  ChainFaults& mine = owners_[id].faults;
  mine.sharedWithFile = mine.sharedWithFile || faults.sharedWithFile;
  mine.sharedWithFolder = mine.sharedWithFolder || faults.sharedWithFolder;
  mine.loops = faults.loops;
  mine.stray = faults.stray;
  mine.tooLong = faults.tooLong;
  return 0;
}

ChainFaults FatSurvey::FaultsOf(const FatSlot& slot) const {
  const auto it = bySlot_.find(slot.offset);
  return it == bySlot_.end() ? ChainFaults{} : owners_[it->second].faults;
}

ChainFaults FatSurvey::FolderFaults(std::uint32_t cluster) const {
  const auto it = byFolder_.find(cluster);
  return it == byFolder_.end() ? ChainFaults{} : owners_[it->second].faults;
}

}  // namespace qb
