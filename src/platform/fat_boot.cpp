/*
 * Finds the FAT volume on an image or device and confines the device to it. LocateFatVolume tries
 * three places in turn: a boot sector at offset 0, then the first FAT entry of a partition table,
 * then the sizes of the first DOS diskettes, which carry no parameter block. ParseBootSector reads
 * and checks the parameter block, and Finish works out the cluster count and FAT width. UseVolume
 * then restricts the device to the volume and gives it the geometry. FatGeometry's offset methods
 * turn sectors, FAT copies and clusters into byte ranges measured from the volume's start.
 */
#include "platform/fat_boot.h"

#include <array>
#include <cstring>

#include "platform/dos_codes.h"
#include "platform/fat_device.h"

namespace qb {

namespace {

// Example: 4096-byte sectors at 64 per cluster give exactly 262144 bytes and pass; at 128 per
// cluster they are refused.
constexpr std::uint32_t kMaxClusterBytes = 256 * 1024;

bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Something that means to be a FAT boot sector: a jump to boot code, and a
// sector size or a file-system type that says FAT.
bool LooksLikeBootSector(const std::uint8_t* s) {
  // A short jump (EB xx 90) or a near jump (E9). The type text is at 54 in the FAT12/16 block and
  // at 82 in the FAT32 one.
  const bool jump = (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9;
  const std::uint32_t bps = Le16(s + 11);
  const bool fatName = std::memcmp(s + 54, "FAT", 3) == 0 || std::memcmp(s + 82, "FAT", 3) == 0;
  return jump && ((PowerOfTwo(bps) && bps >= 512 && bps <= 4096) || fatName);
}

// Partition type bytes taken as FAT; entries of any other type are skipped.
bool IsFatPartitionType(std::uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E: return true;
    default: return false;
  }
}

// The diskettes of the first DOS had no parameter block; their size and the
// media byte at the head of the FAT tell them apart.
struct OldDiskette {
  std::uint64_t bytes;
  std::uint8_t media;
  std::uint32_t clusterSectors, fatSectors, rootEntries, trackSectors, heads;
};
// Fields: bytes, media byte, sectors per cluster, FAT sectors, root entries, sectors per track,
// heads. The reserved sectors and the FAT count are FatGeometry's own defaults.
constexpr std::array<OldDiskette, 4> kOldDiskettes = {{
    {163840, 0xFE, 1, 1, 64, 8, 1},
    {184320, 0xFC, 1, 2, 64, 9, 1},
    {327680, 0xFF, 2, 1, 112, 8, 2},
    {368640, 0xFD, 2, 2, 112, 9, 2},
}};

// A zero 16-bit FAT size marks FAT32. Example: 2880 sectors of 512, 1 reserved, 2 FATs of 9, 224
// root entries, 1 sector per cluster: root 14 sectors, meta 33, 2847 clusters, so FAT12; the FAT
// holds 9*512*8/12 = 3072 entries, which is at least 2849.
int Finish(FatGeometry& g, std::uint32_t fat16Sectors) {
  const std::uint64_t rootSectors =
      (static_cast<std::uint64_t>(g.rootEntries) * 32 + g.sectorBytes - 1) / g.sectorBytes;
  const std::uint64_t meta =
      g.reservedSectors + static_cast<std::uint64_t>(g.fatCount) * g.fatSectors + rootSectors;
  // No room left for a data area.
  if (meta >= g.totalSectors) return dos::kGeneralFailure;
  const std::uint64_t clusters = (g.totalSectors - meta) / g.clusterSectors;
  if (clusters == 0) return dos::kGeneralFailure;
  if (fat16Sectors == 0) {
    g.fatBits = 32;
    if (g.rootEntries != 0 || clusters > 0x0FFFFFF5) return dos::kGeneralFailure;
  } else {
    if (g.rootEntries == 0) return dos::kGeneralFailure;
    g.fatBits = clusters < 4085 ? 12 : 16;
    if (clusters > 65524) return dos::kGeneralFailure;
  }
  g.clusterCount = static_cast<std::uint32_t>(clusters);
  // The FAT must have an entry for every cluster.
  const std::uint64_t fatBytes = static_cast<std::uint64_t>(g.fatSectors) * g.sectorBytes;
  // Clusters are numbered from 2, so the FAT needs two entries more than there are clusters.
  const std::uint64_t entries = fatBytes * 8 / static_cast<std::uint64_t>(g.fatBits);
  if (entries < clusters + 2) return dos::kGeneralFailure;
  return 0;
}

// Confines the device to the volume found. A volume that claims more than
// the image or device holds is read as far as it goes but never written:
// where its description is wrong, a write meant for a directory or a FAT
// would land in some file's data.
int UseVolume(FatDevice& device, const FatGeometry& g, std::uint64_t base, std::uint64_t length) {
  device.Restrict(base, length);
  device.UseGeometry(g);
  if (g.DataEnd() > device.length()) device.KeepReadOnly();
  return 0;
}

}  // namespace

// Copy k starts after the reserved sectors and k earlier copies; copy == fatCount gives the end of
// the last copy, where the fixed root begins.
std::uint64_t FatGeometry::FatOffset(std::uint32_t copy) const {
  return (static_cast<std::uint64_t>(reservedSectors) +
          static_cast<std::uint64_t>(copy) * fatSectors) *
         sectorBytes;
}

std::uint64_t FatGeometry::RootOffset() const { return FatOffset(fatCount); }

// The root is rounded up to whole sectors; on FAT32 rootEntries is 0, so data follows the FATs
// directly.
std::uint64_t FatGeometry::DataOffset() const {
  const std::uint64_t rootSectors =
      (static_cast<std::uint64_t>(rootEntries) * 32 + sectorBytes - 1) / sectorBytes;
  return RootOffset() + rootSectors * sectorBytes;
}

std::uint64_t FatGeometry::ClusterOffset(std::uint32_t cluster) const {
  // Cluster 2 is the first in the data area. Smaller numbers wrap, so ClusterExtent checks
  // ValidCluster before calling this.
  return DataOffset() + static_cast<std::uint64_t>(cluster - 2) * clusterBytes;
}

std::uint64_t FatGeometry::VolumeBytes() const {
  return static_cast<std::uint64_t>(totalSectors) * sectorBytes;
}

std::uint64_t FatGeometry::DataEnd() const {
  return DataOffset() + static_cast<std::uint64_t>(clusterCount) * clusterBytes;
}

// An empty extent means the sector is outside the reserved area.
FatExtent FatGeometry::ReservedSectorExtent(std::uint32_t sector) const {
  if (sector >= reservedSectors) return {};
  const std::uint64_t begin = static_cast<std::uint64_t>(sector) * sectorBytes;
  return {begin, begin + sectorBytes};
}

FatExtent FatGeometry::FatCopyExtent(std::uint32_t copy) const {
  if (copy >= fatCount) return {};
  return {FatOffset(copy), FatOffset(copy + 1)};
}

FatExtent FatGeometry::DirectoryExtent(std::uint32_t cluster) const {
  // Cluster 0 stands for the root: a fixed region on FAT12/16, while FAT32 has none because its
  // root is a cluster chain.
  if (cluster == 0) return fatBits == 32 ? FatExtent{} : FatExtent{RootOffset(), DataOffset()};
  return ClusterExtent(cluster);
}

FatExtent FatGeometry::ClusterExtent(std::uint32_t cluster) const {
  if (!ValidCluster(cluster)) return {};
  return {ClusterOffset(cluster), ClusterOffset(cluster) + clusterBytes};
}

// Gives 26 when the sector does not look like a boot sector and 31 when its fields do not agree.
// out changes only on success, because the result is built in g.
int ParseBootSector(const std::uint8_t* s, std::size_t size, FatGeometry& out) {
  if (size < 512 || !LooksLikeBootSector(s)) return dos::kUnknownMedia;
  FatGeometry g;
  g.sectorBytes = Le16(s + 11);
  g.clusterSectors = s[13];
  g.reservedSectors = Le16(s + 14);
  g.fatCount = s[16];
  g.rootEntries = Le16(s + 17);
  const std::uint32_t total16 = Le16(s + 19);
  const std::uint32_t fat16Sectors = Le16(s + 22);
  // A zero 16-bit total means the 32-bit total at offset 32 holds the count.
  g.totalSectors = total16 != 0 ? total16 : Le32(s + 32);
  g.fatSectors = fat16Sectors != 0 ? fat16Sectors : Le32(s + 36);
  g.trackSectors = Le16(s + 24);
  g.heads = Le16(s + 26);
  if (!PowerOfTwo(g.sectorBytes) || g.sectorBytes < 512 || g.sectorBytes > 4096 ||
      !PowerOfTwo(g.clusterSectors) || g.reservedSectors == 0 || g.fatCount == 0 ||
      g.fatCount > 4 || g.totalSectors == 0 || g.fatSectors == 0) {
    return dos::kGeneralFailure;
  }
  g.mediaByte = s[21];
  std::memcpy(g.oemName.data(), s + 3, g.oemName.size());
  g.clusterBytes = g.sectorBytes * g.clusterSectors;
  if (g.clusterBytes > kMaxClusterBytes) return dos::kGeneralFailure;
  if (const int rc = Finish(g, fat16Sectors)) return rc;

  std::uint32_t ext = 38;
  if (g.fatBits == 32) {
    ext = 66;
    const std::uint32_t flags = Le16(s + 40);
    // When bit 7 of the FAT32 flags is clear, all copies are kept alike; when it is set, the low
    // four bits pick the one active FAT.
    g.mirrored = (flags & 0x80) == 0;
    g.activeFat = g.mirrored ? 0 : (flags & 0x0F);
    if (g.activeFat >= g.fatCount) return dos::kGeneralFailure;
    g.rootCluster = Le32(s + 44);
    if (!g.ValidCluster(g.rootCluster)) return dos::kGeneralFailure;
    const std::uint32_t fsinfo = Le16(s + 48);
    // The FSInfo and backup boot sector numbers are kept only when they fall inside the reserved
    // area; otherwise g's defaults stay.
    if (fsinfo != 0 && fsinfo < g.reservedSectors) g.fsinfoSector = fsinfo;
    const std::uint32_t backup = Le16(s + 50);
    if (backup != 0 && backup < g.reservedSectors) g.backupBootSector = backup;
  }
  // Both forms of the extended block carry the serial number; only the 0x29
  // form has a label field, in the 0x28 form those bytes are boot code.
  if (s[ext] == 0x28 || s[ext] == 0x29) g.serial = Le32(s + ext + 1);
  if (s[ext] == 0x29) g.labelOffset = ext + 5;
  out = g;
  return 0;
}

int LocateFatVolume(FatDevice& device, FatGeometry& out) {
  std::array<std::uint8_t, 512> sector{};
  device.Restrict(0, UINT64_MAX);
  if (device.size() < sector.size()) return dos::kUnknownMedia;
  if (const int rc = device.Read(0, sector.data(), sector.size())) return rc;

  int rc = ParseBootSector(sector.data(), sector.size(), out);
  if (rc == 0) return UseVolume(device, out, 0, out.VolumeBytes());
  // A boot sector at offset 0 with inconsistent fields gives its error at once, without looking
  // for partitions.
  if (rc != dos::kUnknownMedia) return rc;
  // The partition table: four 16-byte entries from offset 446, valid only with the 55 AA signature
  // at the end of the sector.
  if (sector[510] == 0x55 && sector[511] == 0xAA) {
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t* e = sector.data() + 446 + 16 * i;
      // The status byte must be 0 or 0x80.
      if ((e[0] & 0x7F) != 0 || !IsFatPartitionType(e[4])) continue;
      // Start and length are counted in 512-byte sectors.
      const std::uint64_t start = static_cast<std::uint64_t>(Le32(e + 8)) * 512;
      const std::uint64_t length = static_cast<std::uint64_t>(Le32(e + 12)) * 512;
      if (start == 0 || length == 0) continue;
      std::array<std::uint8_t, 512> boot{};
      // After this restriction, offset 0 is the partition's first sector.
      device.Restrict(start, length);
      if (const int read = device.Read(0, boot.data(), boot.size())) return read;
      const int part = ParseBootSector(boot.data(), boot.size(), out);
      if (part != 0) {
        device.Restrict(0, UINT64_MAX);
        return part;
      }
      if (out.VolumeBytes() > length) {
        device.Restrict(0, UINT64_MAX);
        return dos::kGeneralFailure;
      }
      // Only the first FAT partition with a nonzero start and length is tried; the loop returns on
      // it whether it parses or not.
      return UseVolume(device, out, start, out.VolumeBytes());
    }
  }
  {
    std::array<std::uint8_t, 3> fat{};
    for (const OldDiskette& d : kOldDiskettes) {
      if (device.size() != d.bytes) continue;
      if (device.Read(512, fat.data(), fat.size()) != 0) break;
      if (fat[0] != d.media || fat[1] != 0xFF || fat[2] != 0xFF) break;
      FatGeometry g;
      g.clusterSectors = d.clusterSectors;
      g.clusterBytes = 512 * d.clusterSectors;
      g.fatSectors = d.fatSectors;
      g.rootEntries = d.rootEntries;
      g.totalSectors = static_cast<std::uint32_t>(d.bytes / 512);
      g.mediaByte = d.media;
      g.trackSectors = d.trackSectors;
      g.heads = d.heads;
      if (Finish(g, g.fatSectors) != 0) break;
      out = g;
      return UseVolume(device, out, 0, d.bytes);
    }
  }
  // rc can only be 26 here, since every other failure at offset 0 has already returned.
  device.Restrict(0, UINT64_MAX);
  return rc;
}

}  // namespace qb
