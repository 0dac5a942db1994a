// The CRC TeleDisk files carry in their headers and over each sector's data:
// polynomial A097h, from 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qb::fuzz {

inline std::uint32_t TeleDiskCrc(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint32_t>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = ((crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1) & 0xFFFF;
  }
  return crc;
}

}  // namespace qb::fuzz
