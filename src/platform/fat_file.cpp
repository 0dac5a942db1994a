/*
 * Serves reads of a file on a FAT volume from a cluster chain walked beforehand, mapping each file
 * position to a cluster index and an offset inside that cluster. Reads are clipped to the recorded
 * size, and reads past the end of the chain report the chain's own error.
 */
#include "platform/fat_file.h"

#include <algorithm>

#include "platform/dos_codes.h"
#include "platform/fat_device.h"

namespace qb {

FatFileReader::FatFileReader(std::shared_ptr<FatDevice> device, const FatGeometry& geometry,
                             std::vector<std::uint32_t> chain, int chainError, std::uint32_t size,
                             FileTime time)
    : device_(std::move(device)),
      geometry_(geometry),
      chain_(std::move(chain)),
      chainError_(chainError),
      size_(size),
      time_(time) {}

// With 512-byte clusters, offset 1000 and size 100, reads 24 bytes at 488 in chain_[1] and then 76
// from chain_[2]. After a failure, count holds the bytes already copied.
int FatFileReader::ReadAt(std::uint32_t offset, char* data, std::size_t size, std::size_t& count) {
  count = 0;
  if (offset >= size_) return 0;
  const std::size_t wanted = std::min<std::uint64_t>(size, size_ - offset);
  std::uint64_t position = offset;
  while (count < wanted) {
    const std::uint64_t index = position / geometry_.clusterBytes;
    // A chain shorter than the size says: the rest of the file is lost.
    if (index >= chain_.size()) return chainError_ != 0 ? chainError_ : dos::kDataError;
    const std::uint64_t within = position % geometry_.clusterBytes;
    const std::size_t piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(wanted - count, geometry_.clusterBytes - within));
    const std::uint64_t at =
        geometry_.ClusterOffset(chain_[static_cast<std::size_t>(index)]) + within;
    if (const int rc = device_->Read(at, data + count, piece)) return rc;
    count += piece;
    position += piece;
  }
  return 0;
}

}  // namespace qb
