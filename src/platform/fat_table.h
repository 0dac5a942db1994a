// The file allocation table of a volume: entries read and written with
// bounds checks, cluster chains walked with loop detection, free clusters.
#pragma once

#include <cstdint>
#include <map>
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
  int Get(std::uint32_t cluster, std::uint32_t& value);
  // Writes the entry into every FAT copy in use. 0 or a DOS code.
  int Set(std::uint32_t cluster, std::uint32_t value);

  bool IsEnd(std::uint32_t value) const;  // end-of-chain mark
  bool IsBad(std::uint32_t value) const;

  // Appends the chain from first to out, stopping at its end or after limit
  // clusters (0: no limit). 0; 23 when the chain loops or runs into a free or
  // bad cluster; 27 when it names a cluster the volume does not have.
  int Chain(std::uint32_t first, std::uint32_t limit, std::vector<std::uint32_t>& out);

  int CountFree(std::uint32_t& freeClusters);

 private:
  static constexpr std::uint32_t kBlockBytes = 32 * 1024;
  static constexpr std::size_t kMaxBlocks = 128;

  int Byte(std::uint64_t offset, std::uint8_t& value);
  std::uint32_t InUseCopy() const { return geometry_.mirrored ? 0 : geometry_.activeFat; }
  std::uint64_t EntryOffset(std::uint32_t cluster) const;
  std::uint32_t EntryBytes() const { return geometry_.fatBits == 32 ? 4 : 2; }

  FatDevice& device_;
  FatGeometry geometry_;
  std::map<std::uint64_t, std::vector<std::uint8_t>> blocks_;  // of the copy in use
  // The block read last: a walk along a chain or the whole table stays in
  // one block for thousands of entries.
  std::uint64_t lastIndex_ = 0;
  std::vector<std::uint8_t>* lastBlock_ = nullptr;
};

}  // namespace qb
