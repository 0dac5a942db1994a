#include "platform/decoded_image.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_services.h"

namespace qb {

DecodedImage::DecodedImage(std::vector<std::uint8_t> bytes, std::uint32_t sectorBytes,
                           std::vector<std::uint32_t> badSectors)
    : bytes_(std::move(bytes)),
      sectorBytes_(sectorBytes == 0 ? 512 : sectorBytes),
      badSectors_(std::move(badSectors)) {
  std::sort(badSectors_.begin(), badSectors_.end());
}

int DecodedImage::Read(std::uint64_t offset, void* data, std::size_t size) const {
  if (offset > bytes_.size() || size > bytes_.size() - offset) return dos::kSectorNotFound;
  if (size == 0) return 0;
  if (!badSectors_.empty()) {
    const std::uint64_t first = offset / sectorBytes_;
    const std::uint64_t last = (offset + size - 1) / sectorBytes_;
    const auto bad = std::lower_bound(badSectors_.begin(), badSectors_.end(), first);
    if (bad != badSectors_.end() && *bad <= last) return dos::kDataError;
  }
  std::memcpy(data, bytes_.data() + offset, size);
  return 0;
}

}  // namespace qb
