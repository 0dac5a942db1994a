// A FAT volume's sectors: the bad ones its device found, and where its
// files and folders lie in the image.
#include <vector>

#include "platform/dos_codes.h"
#include "platform/fat_chains.h"
#include "platform/fat_device.h"
#include "platform/fat_volume.h"

namespace qb {

const SectorLayout& FatVolume::Layout() const { return device_->layout(); }

const BadSectorList& FatVolume::BadSectors() const { return device_->badSectors(); }

const DecodedImage* FatVolume::Decoded() const { return device_->decodedImage(); }

void FatVolume::NoteBadSectors(const BadSectorList& found) { device_->NoteBadSectors(found); }

Result<std::vector<ImageRun>> FatVolume::FileRuns(std::uint32_t firstCluster, std::uint32_t size) {
  std::vector<ImageRun> runs;
  if (size == 0) return runs;
  const std::uint32_t needed = ClustersNeeded(geometry_, size);
  if (!geometry_.ValidCluster(firstCluster) || needed > geometry_.clusterCount) {
    return Fail(dos::kDataError);
  }
  std::vector<std::uint32_t> chain;
  if (const int rc = fat_->Chain(firstCluster, needed, chain)) return Fail(rc);
  if (chain.size() < needed) return Fail(dos::kDataError);
  // Clusters that follow each other on the volume make one run, placed once.
  std::uint64_t left = size;
  for (std::size_t k = 0; k < chain.size();) {
    std::size_t end = k + 1;
    while (end < chain.size() && chain[end] == chain[end - 1] + 1) ++end;
    const std::uint64_t piece =
        std::min<std::uint64_t>(left, static_cast<std::uint64_t>(end - k) * geometry_.clusterBytes);
    AppendRun(runs, device_->base() + geometry_.ClusterOffset(chain[k]), piece);
    left -= piece;
    k = end;
  }
  return runs;
}

Result<std::vector<ImageRun>> FatVolume::FolderRuns(std::uint32_t first) {
  std::vector<ImageRun> runs;
  if (first == 0 && geometry_.fatBits != 32) {
    AppendRun(runs, device_->base() + geometry_.RootOffset(),
              std::uint64_t{geometry_.rootEntries} * kDirEntryBytes);
    return runs;
  }
  if (first == 0) first = geometry_.rootCluster;
  // As far as a folder is ever read.
  const auto perCluster = static_cast<std::uint32_t>(geometry_.clusterBytes / kDirEntryBytes);
  const auto limit = static_cast<std::uint32_t>((kMaxDirEntries + perCluster - 1) / perCluster);
  std::vector<std::uint32_t> chain;
  if (const int rc = fat_->Chain(first, limit, chain)) return Fail(rc);
  for (const std::uint32_t cluster : chain) {
    AppendRun(runs, device_->base() + geometry_.ClusterOffset(cluster), geometry_.clusterBytes);
  }
  return runs;
}

Result<std::vector<ImageRun>> FatVolume::Runs(const DosPath& path) {
  if (path.empty()) return FolderRuns(0);
  Directory parent;
  const FatSlot* slot = nullptr;
  if (const int rc = Locate(path, parent, slot)) return Fail(rc);
  const std::uint32_t first = slot->FirstCluster(geometry_.fatBits);
  if ((slot->Attribute() & dos::kAttrDirectory) == 0) return FileRuns(first, slot->Size());
  // ".." may name the root as cluster 0; a folder of its own never does.
  if (first == 0 && !IsDotName(slot->Name())) return Fail(dos::kDataError);
  return FolderRuns(first);
}

}  // namespace qb
