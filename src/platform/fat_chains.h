// The cluster chains of a FAT volume as a write must see them before it
// frees, extends or writes into one: a chain longer than its file's size
// needs, one that loops, one that reaches a cluster that is free, reserved
// or out of range, and clusters two live entries reach. Freeing such a chain
// (or writing into a folder whose clusters a file shares) would hand
// another entry's clusters to the next file written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/fat_boot.h"
#include "platform/fat_dir.h"

namespace qb {

class FatDevice;
class FatTable;

// What is wrong with one entry's chain, worst first.
struct ChainFaults {
  bool sharedWithFile = false;
  bool sharedWithFolder = false;
  bool loops = false;
  bool stray = false;    // reaches a cluster that is free, reserved or out of range
  bool tooLong = false;  // more clusters than the file's size needs
  VolumeDamage::Kind Worst() const;
};

// Follows the chain from first and tells what is wrong with it on its own
// (no sharing): loops, stray clusters, and more than needed clusters when
// needed is given (files). Each cluster reached goes to reached, in order.
// 0 or the code of a table that cannot be read.
[[nodiscard]] int FollowChain(FatTable& fat, const FatGeometry& geometry, std::uint32_t first,
                              std::optional<std::uint32_t> needed, ChainFaults& faults,
                              std::vector<std::uint32_t>& reached);

// The clusters a file of size bytes needs.
std::uint32_t ClustersNeeded(const FatGeometry& geometry, std::uint32_t size);

// Every live entry of a volume (file or folder, in every folder) with the
// clusters its chain reaches, walked once: what each entry's chain has
// wrong, sharing with other entries included, and the clusters the table
// shows free that a broken chain still reaches. A folder whose chain is
// damaged is read as far as its chain reaches, so that its entries' clusters
// count too.
class FatSurvey {
 public:
  // Volumes of at most this many clusters (every diskette, every FAT16
  // volume, a FAT32 one of 64 MB in 512-byte clusters) are surveyed whole;
  // a larger one is checked only along the chains a write involves.
  static constexpr std::uint32_t kMostClusters = 1u << 17;

  // Walks the whole tree. 0 or the code of a table or folder that cannot be
  // read (what it holds is not known).
  [[nodiscard]] int Build(FatDevice& device, FatTable& fat, const FatGeometry& geometry);

  // The faults of the file or folder entry stored in slot (by its place on
  // the volume); none for an entry the walk did not meet.
  ChainFaults FaultsOf(const FatSlot& slot) const;
  // The faults of the folder whose first cluster is given: the root's are
  // those of its chain on FAT32 (a fixed root has none).
  ChainFaults FolderFaults(std::uint32_t cluster) const;
  // Clusters the table shows free that a damaged chain reaches.
  const std::vector<std::uint32_t>& reachedFree() const { return reachedFree_; }

 private:
  struct Owner {
    bool folder = false;
    ChainFaults faults;
  };
  // The entries of the folder in clusters (none: the fixed root), and of
  // the folders below it.
  [[nodiscard]] int Walk(const std::vector<std::uint32_t>& clusters, int depth);
  // Records the chain of owner number id from first: the clusters it
  // reaches, in order, go to reached.
  [[nodiscard]] int Claim(std::size_t id, std::uint32_t first, std::optional<std::uint32_t> needed,
                          std::vector<std::uint32_t>& reached);

  FatDevice* device_ = nullptr;
  FatTable* fat_ = nullptr;
  FatGeometry geometry_;
  std::vector<Owner> owners_;
  std::vector<std::uint32_t> ownerOf_;  // per cluster: 1 + owner number, 0 for none
  std::unordered_map<std::uint64_t, std::size_t> bySlot_;    // slot offset -> owner
  std::unordered_map<std::uint32_t, std::size_t> byFolder_;  // first cluster -> owner
  std::vector<std::uint32_t> reachedFree_;
};

}  // namespace qb
