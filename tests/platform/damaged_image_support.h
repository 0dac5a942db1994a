// Diskette images with bad sectors for the tests, made from clean ones: the
// filler flux-imaging tools write written over a raw image's sector, and an
// ImageDisk or TeleDisk image (made by dsktrans) whose record of one sector
// is changed to say it was unavailable or read with a data error. The
// records are found by walking the files' own track headers.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/fat_test_support.h"

namespace qb::damagetest {

using fattest::Quote;
using fattest::Sh;

inline std::string FillerSector(std::size_t bytes = 512) {
  std::string out;
  while (out.size() < bytes) out += kBadSectorFiller;
  return out.substr(0, bytes);
}

// Where a raw FAT image's clusters begin, from its boot sector.
struct ImageFacts {
  std::uint64_t dataStart = 0;
  std::uint32_t clusterBytes = 0;
  std::uint32_t sectorBytes = 0;
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return dataStart + std::uint64_t{cluster - 2} * clusterBytes;
  }
};

inline ImageFacts FactsOf(const std::string& image) {
  const std::string b = ReadAll(image);
  auto u8 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]));
  };
  auto le16 = [&](std::size_t at) { return u8(at) | (u8(at + 1) << 8); };
  ImageFacts f;
  f.sectorBytes = le16(11);
  f.clusterBytes = f.sectorBytes * u8(13);
  const std::uint64_t rootBytes = std::uint64_t{le16(17)} * 32;
  const std::uint64_t rootSectors = (rootBytes + f.sectorBytes - 1) / f.sectorBytes;
  f.dataStart = (le16(14) + std::uint64_t{u8(16)} * le16(22) + rootSectors) * f.sectorBytes;
  return f;
}

// The clusters of a file or folder in mtools' words ("::SUB/BIG.DAT").
inline std::vector<std::uint32_t> ClustersOf(const std::string& image, const std::string& path) {
  std::string out;
  Sh("mshowfat -i " + Quote(image) + " " + Quote(path), &out);
  std::vector<std::uint32_t> clusters;
  const std::regex range("<([0-9]+)(-([0-9]+))?>");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), range); it != std::sregex_iterator();
       ++it) {
    const auto first = static_cast<std::uint32_t>(std::stoul((*it)[1]));
    const auto last = (*it)[3].matched ? static_cast<std::uint32_t>(std::stoul((*it)[3])) : first;
    for (std::uint32_t c = first; c <= last; ++c) clusters.push_back(c);
  }
  return clusters;
}

// Where the sector at a byte offset of a 1.44M diskette lies.
inline SectorAddress DisketteAddress(std::uint64_t offset) {
  return SectorLayout{512, 18, 2, 1}.AddressOf(offset);
}

enum class RecordMark {
  kUnavailable,       // ImageDisk record 0: no data
  kDataError,         // ImageDisk 5 or 6: read with a data error
  kDeletedDataError,  // ImageDisk 7 or 8: deleted data, read with an error
  kCrcError,          // TeleDisk: the sector header's CRC-error flag
  kNoData,            // TeleDisk: the sector header says no data follows
};

// Changes the ImageDisk record of the sector at address. False when the
// file has no such record.
inline bool MarkImageDiskSector(const std::string& path, const SectorAddress& address,
                                RecordMark mark) {
  std::string b = ReadAll(path);
  auto u8 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]));
  };
  std::size_t p = b.find('\x1a');
  if (p == std::string::npos) return false;
  ++p;
  while (p + 5 <= b.size()) {
    const unsigned cylinder = u8(p + 1), head = u8(p + 2), count = u8(p + 3);
    const std::size_t sectorBytes = std::size_t{128} << u8(p + 4);
    const std::size_t map = p + 5;
    p = map + count;
    if (head & 0x80) p += count;  // cylinder map
    if (head & 0x40) p += count;  // head map
    for (unsigned i = 0; i < count && p < b.size(); ++i) {
      const unsigned type = u8(p);
      const bool compressed = type != 0 && type % 2 == 0;
      const std::size_t data = type == 0 ? 0 : (compressed ? 1 : sectorBytes);
      if (cylinder == address.cylinder && (head & 0x3F) == address.head &&
          u8(map + i) == address.sector) {
        if (mark == RecordMark::kUnavailable) {
          b.replace(p, 1 + data, std::string(1, '\0'));
        } else if (type != 0) {
          const unsigned marked =
              mark == RecordMark::kDataError ? (compressed ? 6 : 5) : (compressed ? 8 : 7);
          b[p] = static_cast<char>(marked);
        }
        WriteAll(path, b);
        return true;
      }
      p += 1 + data;
    }
  }
  return false;
}

// Changes the TeleDisk sector header of the sector at address (a file
// without advanced compression, as dsktrans writes).
inline bool MarkTeleDiskSector(const std::string& path, const SectorAddress& address,
                               RecordMark mark) {
  std::string b = ReadAll(path);
  auto u8 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at]));
  };
  if (b.size() < 12 || b.compare(0, 2, "TD") != 0) return false;
  std::size_t p = 12;
  if (u8(7) & 0x80) p += 10 + (u8(p + 2) | (u8(p + 3) << 8));  // the comment block
  while (p + 4 <= b.size() && u8(p) != 0xFF) {
    const unsigned count = u8(p);
    p += 4;
    for (unsigned i = 0; i < count && p + 6 <= b.size(); ++i) {
      const std::size_t header = p;
      const unsigned flags = u8(p + 4);
      p += 6;
      std::size_t dataBlock = 0;
      if ((flags & 0x30) == 0) dataBlock = 2 + (u8(p) | (u8(p + 1) << 8));
      if (u8(header) == address.cylinder && (u8(header + 1) & 1) == address.head &&
          u8(header + 2) == address.sector) {
        if (mark == RecordMark::kCrcError) {
          b[header + 4] = static_cast<char>(flags | 0x02);
        } else {
          b[header + 4] = static_cast<char>(flags | 0x20);
          b.erase(p, dataBlock);
        }
        WriteAll(path, b);
        return true;
      }
      p += dataBlock;
    }
  }
  return false;
}

}  // namespace qb::damagetest
