// The sectors of an archival diskette image read with libdsk. The library
// parses files from strangers and is not hardened: this runs only inside the
// decoding child process (image_decoder.h), never in the program itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb {

struct SectorDump {
  std::vector<std::uint8_t> bytes;  // every sector in logical order
  std::uint32_t sectorBytes = 512;
  std::uint32_t trackSectors = 0;  // the geometry the sectors are in
  std::uint32_t heads = 0;
  std::uint32_t firstSector = 1;
  // Logical sector numbers: those the image holds no data for (their bytes
  // are zeros), and those it holds as read with a data error (their bytes
  // are what the drive read).
  std::vector<std::uint32_t> missing;
  std::vector<std::uint32_t> dataErrors;
  bool tooLarge = false;  // its geometry holds more than the limit
};

// Reads the image at path with the libdsk driver named: its geometry from the
// boot sector, then every sector. libdsk answers a sector that an ImageDisk
// record or a TeleDisk header marks as read with a CRC error with a data
// error and its bytes, and one without data with another error. 0; 26 when
// it holds no DOS diskette, or one whose geometry holds more than maxBytes
// (tooLarge then says so); 23 when it cannot be read at all or claims a
// geometry no diskette has.
[[nodiscard]] int ReadDskSectors(const std::string& path, const char* driver,
                                 std::uint64_t maxBytes, SectorDump& dump);

}  // namespace qb
