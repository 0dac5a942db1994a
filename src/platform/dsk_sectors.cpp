#include "platform/dsk_sectors.h"

#include <cstddef>
#include <cstring>
#include <memory>

// libdsk.h uses size_t without including its header.
#include <libdsk.h>

#include "platform/dos_codes.h"

namespace qb {

namespace {

// The largest diskette geometry taken as real: two sides of 255 tracks of up
// to 255 sectors of 128 to 8192 bytes.
constexpr unsigned kMaxCylinders = 255;
constexpr unsigned kMaxHeads = 2;
constexpr unsigned kMaxSectors = 255;
constexpr std::size_t kMinSectorBytes = 128;
constexpr std::size_t kMaxSectorBytes = 8192;
// Where a sector is read first: a driver that believes a sector larger than
// the geometry says copies it whole.
constexpr std::size_t kSectorScratch = 64 * 1024;

void ReportNothing(const char*) {}
void EndNothing() {}

struct DriveCloser {
  void operator()(DSK_PDRIVER drive) const { dsk_close(&drive); }
};

bool Sensible(const DSK_GEOMETRY& g) {
  const std::size_t s = g.dg_secsize;
  if (s < kMinSectorBytes || s > kMaxSectorBytes || (s & (s - 1)) != 0) return false;
  if (g.dg_cylinders == 0 || g.dg_cylinders > kMaxCylinders) return false;
  if (g.dg_heads == 0 || g.dg_heads > kMaxHeads) return false;
  return g.dg_sectors != 0 && g.dg_sectors <= kMaxSectors;
}

}  // namespace

int ReadDskSectors(const std::string& path, const char* driver, std::uint64_t maxBytes,
                   SectorDump& dump) {
  dump = SectorDump{};
  dsk_reportfunc_set(ReportNothing, EndNothing);
  DSK_PDRIVER opened = nullptr;
  if (dsk_open(&opened, path.c_str(), driver, nullptr) != DSK_ERR_OK || opened == nullptr) {
    return dos::kDataError;
  }
  const std::unique_ptr<dsk_driver, DriveCloser> drive(opened);
  DSK_GEOMETRY geometry{};
  // The geometry comes from a DOS boot sector; a diskette of another system
  // has none the program could read.
  if (dsk_getgeom(drive.get(), &geometry) != DSK_ERR_OK) return dos::kUnknownMedia;
  if (!Sensible(geometry)) return dos::kDataError;

  const std::size_t sectorBytes = geometry.dg_secsize;
  const std::uint64_t sectors =
      static_cast<std::uint64_t>(geometry.dg_cylinders) * geometry.dg_heads * geometry.dg_sectors;
  // A few bytes of file may describe a large diskette of filled sectors.
  if (sectors * sectorBytes > maxBytes) {
    dump.tooLarge = true;
    return dos::kUnknownMedia;
  }
  dump.sectorBytes = static_cast<std::uint32_t>(sectorBytes);
  dump.trackSectors = geometry.dg_sectors;
  dump.heads = geometry.dg_heads;
  dump.firstSector = geometry.dg_secbase;
  dump.bytes.assign(static_cast<std::size_t>(sectors * sectorBytes), 0);
  std::vector<std::uint8_t> scratch(kSectorScratch);
  for (std::uint64_t i = 0; i < sectors; ++i) {
    // A driver that gives a data error without the bytes leaves zeros, not
    // the sector read before.
    std::memset(scratch.data(), 0, sectorBytes);
    const dsk_err_t err =
        dsk_lread(drive.get(), &geometry, scratch.data(), static_cast<dsk_lsect_t>(i));
    if (err == DSK_ERR_DATAERR) {
      dump.dataErrors.push_back(static_cast<std::uint32_t>(i));
    } else if (err != DSK_ERR_OK) {
      dump.missing.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    std::memcpy(dump.bytes.data() + i * sectorBytes, scratch.data(), sectorBytes);
  }
  if (dump.missing.size() == sectors) return dos::kDataError;
  return 0;
}

}  // namespace qb
