// The sectors of a diskette decoded from an image file that is no plain copy
// of them (an archival format, a compressed image): held in memory while one
// service call reads them, and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bad_sectors.h"

namespace qb {

class DecodedImage {
 public:
  // bytes: the sectors in order. layout: how they lie on the diskette (an
  // image that is only compressed tells its sector size alone). Sectors are
  // counted from 0 in units of layout.sectorBytes: missing are those the
  // image file does not hold (their bytes are zeros that must never pass for
  // data); dataErrors those it holds as a drive read them with a data error
  // (readable, and bad). Numbers past the end are left out; a sector in both
  // lists is missing.
  DecodedImage(std::vector<std::uint8_t> bytes, const SectorLayout& layout,
               std::vector<std::uint32_t> missing = {}, std::vector<std::uint32_t> dataErrors = {});

  std::uint64_t size() const { return bytes_.size(); }
  std::uint32_t sectorBytes() const { return layout_.sectorBytes; }
  const SectorLayout& layout() const { return layout_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // Ascending, each once.
  const std::vector<std::uint32_t>& missingSectors() const { return missing_; }
  const std::vector<std::uint32_t>& dataErrorSectors() const { return dataErrors_; }

  // 0; 27 for bytes past the end; 23 when they touch a sector the image
  // does not hold.
  [[nodiscard]] int Read(std::uint64_t offset, void* data, std::size_t size) const;

 private:
  std::vector<std::uint8_t> bytes_;
  SectorLayout layout_;
  std::vector<std::uint32_t> missing_;
  std::vector<std::uint32_t> dataErrors_;
};

}  // namespace qb
