// The sectors of a diskette decoded from an image file that is no plain copy
// of them (an archival format, a compressed image): held in memory while one
// service call reads them, and never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qb {

class DecodedImage {
 public:
  // bytes: the sectors in order. badSectors: the sectors (counted from 0 in
  // units of sectorBytes) the image file does not hold readably; their bytes
  // are zeros that must never pass for data.
  DecodedImage(std::vector<std::uint8_t> bytes, std::uint32_t sectorBytes,
               std::vector<std::uint32_t> badSectors = {});

  std::uint64_t size() const { return bytes_.size(); }
  std::uint32_t sectorBytes() const { return sectorBytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<std::uint32_t>& badSectors() const { return badSectors_; }

  // 0; 27 for bytes past the end; 23 when they touch a sector the image
  // does not hold.
  int Read(std::uint64_t offset, void* data, std::size_t size) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t sectorBytes_;
  std::vector<std::uint32_t> badSectors_;  // ascending
};

}  // namespace qb
