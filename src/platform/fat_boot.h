// Where a FAT volume's parts lie: the boot sector's parameter block checked
// for sense, and the first FAT partition of a partitioned disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qb {

class FatDevice;

// The bytes of one part of a volume, [begin, end): the part a write means to
// change. The device refuses a write that would reach outside it.
struct FatExtent {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

struct FatGeometry {
  int fatBits = 12;  // 12, 16 or 32
  std::uint32_t sectorBytes = 512;
  std::uint32_t clusterSectors = 1;
  std::uint32_t clusterBytes = 512;
  std::uint32_t reservedSectors = 1;
  std::uint32_t fatCount = 2;
  std::uint32_t fatSectors = 0;
  std::uint32_t rootEntries = 0;  // the fixed root of FAT12 and FAT16
  std::uint32_t totalSectors = 0;
  std::uint32_t clusterCount = 0;      // data clusters, numbered from 2
  std::uint32_t rootCluster = 0;       // the root's first cluster on FAT32
  std::uint32_t fsinfoSector = 0;      // 0: none
  std::uint32_t backupBootSector = 0;  // 0: none
  bool mirrored = true;                // every FAT copy is kept alike
  std::uint32_t activeFat = 0;         // the one FAT in use when not mirrored
  std::uint32_t labelOffset = 0;       // the boot sector's label field, 0: none
  std::uint32_t serial = 0;            // the boot sector's serial number, 0: none
  std::uint8_t mediaByte = 0;          // the parameter block's, or the first FAT byte's
  std::array<char, 8> oemName{};       // as stored; all NUL when there is none
  std::uint32_t trackSectors = 0;      // sectors per track, 0: not given
  std::uint32_t heads = 0;             // 0: not given

  // Byte offsets from the start of the volume.
  std::uint64_t FatOffset(std::uint32_t copy) const;
  std::uint64_t RootOffset() const;
  std::uint64_t DataOffset() const;
  std::uint64_t ClusterOffset(std::uint32_t cluster) const;
  std::uint64_t VolumeBytes() const;
  // Where the last cluster ends: everything the volume uses lies before it.
  std::uint64_t DataEnd() const;
  bool ValidCluster(std::uint32_t cluster) const {
    return cluster >= 2 && cluster - 2 < clusterCount;
  }

  // The parts writes go to; empty when the volume has no such part.
  FatExtent ReservedSectorExtent(std::uint32_t sector) const;  // boot, FS info, backup
  FatExtent FatCopyExtent(std::uint32_t copy) const;
  // A directory's bytes where a slot lies: the fixed root (cluster 0 on
  // FAT12 and FAT16) or one cluster.
  FatExtent DirectoryExtent(std::uint32_t cluster) const;
  // One cluster of the data area, a file's or a directory's.
  FatExtent ClusterExtent(std::uint32_t cluster) const;
};

// Reads a boot sector (at least 512 bytes). 0; 26 when it is no FAT boot
// sector at all; 31 when it looks like one but its values make no sense.
[[nodiscard]] int ParseBootSector(const std::uint8_t* sector, std::size_t size, FatGeometry& out);

// Finds the volume on a device: a boot sector at its start, the first FAT
// partition of a partition table, or an old diskette without parameter block.
// Restricts the device to the volume, and keeps it read-only when the volume
// claims more than the device holds. 0 or a DOS code (26, 31, 27, 23).
[[nodiscard]] int LocateFatVolume(FatDevice& device, FatGeometry& out);

// Little-endian fields.
inline std::uint32_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

}  // namespace qb
