/*
 * Holds the bytes of decoded sectors with two tidied lists of sector numbers: sectors the image
 * lacks, and sectors read with a data error. The constructor sorts both lists, drops duplicates
 * and numbers past the end, and takes out of the error list every sector that is also missing.
 * Read serves a byte range by copying it, but refuses any range that touches a missing sector.
 */
#include "platform/decoded_image.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_codes.h"

namespace qb {

namespace {

// Sorted, each once, and only sectors the image has.
void Tidy(std::vector<std::uint32_t>& sectors, std::uint64_t count) {
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  // On the sorted list, lower_bound finds the first number not below count; that number and all
  // after it are dropped.
  sectors.erase(std::lower_bound(sectors.begin(), sectors.end(), count), sectors.end());
}

}  // namespace

DecodedImage::DecodedImage(std::vector<std::uint8_t> bytes, const SectorLayout& layout,
                           std::vector<std::uint32_t> missing,
                           std::vector<std::uint32_t> dataErrors)
    : bytes_(std::move(bytes)),
      layout_(layout),
      missing_(std::move(missing)),
      dataErrors_(std::move(dataErrors)) {
  if (layout_.sectorBytes == 0) layout_.sectorBytes = 512;
  // The sector count rounds up: 1000 bytes of 512-byte sectors count as 2, so a partial last
  // sector keeps its numbers.
  const std::uint64_t count = (bytes_.size() + layout_.sectorBytes - 1) / layout_.sectorBytes;
  Tidy(missing_, count);
  Tidy(dataErrors_, count);
  // Runs after both lists are tidied, since binary_search needs missing_ sorted.
  std::erase_if(dataErrors_, [&](std::uint32_t s) {
    return std::binary_search(missing_.begin(), missing_.end(), s);
  });
}

int DecodedImage::Read(std::uint64_t offset, void* data, std::size_t size) const {
  if (offset > bytes_.size() || size > bytes_.size() - offset) return dos::kSectorNotFound;
  if (size == 0) return 0;
  if (!missing_.empty()) {
    const std::uint64_t first = offset / layout_.sectorBytes;
    // Offset 500 with size 20 at 512 bytes a sector touches sectors 0 and 1; the first missing
    // number at or above 0 fails the read only if it is 1 or less.
    const std::uint64_t last = (offset + size - 1) / layout_.sectorBytes;
    const auto bad = std::lower_bound(missing_.begin(), missing_.end(), first);
    if (bad != missing_.end() && *bad <= last) return dos::kDataError;
  }
  std::memcpy(data, bytes_.data() + offset, size);
  return 0;
}

}  // namespace qb
