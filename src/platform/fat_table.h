// The file allocation table of a volume: entries read and written with
// bounds checks, cluster chains walked with loop detection, free clusters
// found and taken, and the free-cluster summary FAT32 keeps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/fat_boot.h"

namespace qb {

class FatDevice;

class FatTable {
 public:
  FatTable(FatDevice& device, const FatGeometry& geometry) : device_(device), geometry_(geometry) {}
  // lastBlock_ points into this table's own blocks.
  FatTable(const FatTable&) = delete;
  FatTable& operator=(const FatTable&) = delete;

  // The entry of a cluster, 28 bits on FAT32. 0 or a DOS code.
  [[nodiscard]] int Get(std::uint32_t cluster, std::uint32_t& value);
  // Writes the entry into every FAT copy in use. 0 or a DOS code.
  [[nodiscard]] int Set(std::uint32_t cluster, std::uint32_t value);

  bool IsEnd(std::uint32_t value) const;  // end-of-chain mark
  bool IsBad(std::uint32_t value) const;
  std::uint32_t EndMark() const;  // what ends a chain this table writes

  // Appends the chain from first to out, stopping at its end or after limit
  // clusters (0: no limit). 0; 23 when the chain loops or runs into a free or
  // bad cluster; 27 when it names a cluster the volume does not have.
  [[nodiscard]] int Chain(std::uint32_t first, std::uint32_t limit,
                          std::vector<std::uint32_t>& out);

  [[nodiscard]] int CountFree(std::uint32_t& freeClusters);

  // Takes the first cluster from `from` on that the table shows free and no
  // file still being written has taken: 0 with cluster set, 0 with cluster
  // 0 when none is left, or a DOS code when the table cannot be read. The
  // table itself is not changed: a taken cluster stays free there until its
  // file is entered, so an image left behind midway has nothing lost.
  [[nodiscard]] int TakeFree(std::uint32_t from, std::uint32_t& cluster);
  // Ends a take: the cluster is now entered in the table, or given up.
  void Release(std::uint32_t cluster) { taken_.erase(cluster); }
  // A cluster the table shows free that a damaged entry's chain still
  // reaches: never taken, so that no write lands in what that entry holds.
  void Withhold(std::uint32_t cluster) { taken_.insert(cluster); }

  // The free-cluster count and next-free hint of FAT32's FS information
  // sector; present is false when the volume has none (or it is not valid).
  struct FreeSummary {
    bool present = false;
    std::uint32_t count = 0;
    std::uint32_t hint = 0;
  };
  [[nodiscard]] int ReadFreeSummary(FreeSummary& summary);
  // Recounts the free clusters into the summary and sets its hint when one
  // is given. 0 also when there is no summary.
  [[nodiscard]] int WriteFreeSummary(std::optional<std::uint32_t> hint = std::nullopt);

 private:
  static constexpr std::uint32_t kBlockBytes = 32 * 1024;
  static constexpr std::size_t kMaxBlocks = 128;

  [[nodiscard]] int Byte(std::uint64_t offset, std::uint8_t& value);
  // The cluster's entry from the bytes it starts at (two, four on FAT32).
  std::uint32_t Decode(std::uint32_t cluster, const std::uint8_t* bytes) const;
  // The entry from the block read last when it lies whole there: a chain's
  // next cluster is almost always beside its last.
  bool GetFromLastBlock(std::uint32_t cluster, std::uint32_t& value) const;
  std::uint32_t InUseCopy() const { return geometry_.mirrored ? 0 : geometry_.activeFat; }
  std::uint64_t EntryOffset(std::uint32_t cluster) const;
  std::uint32_t EntryBytes() const { return geometry_.fatBits == 32 ? 4 : 2; }

  FatDevice& device_;
  FatGeometry geometry_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> blocks_;  // of the copy in use
  std::set<std::uint32_t> taken_;  // by files not yet entered in the table, or withheld
  // The block read last: a walk along a chain or the whole table stays in
  // one block for thousands of entries.
  std::uint64_t lastIndex_ = 0;
  std::vector<std::uint8_t>* lastBlock_ = nullptr;
  // One bit per cluster for the loop check of Chain, cleared after each
  // walk: made afresh per chain it cost a FAT32 volume's whole bitmap per file.
  std::vector<bool> seen_;
};

}  // namespace qb
