// What the fuzz targets check of the bad sectors a volume tells of: the
// list is in order, each sector once and whole; a file that lies on a
// sector known to fail never reads; a file that fails with a data error lies
// on a bad sector that the read found; a file that reads lies on none that
// fails; and the byte runs of every file stay inside the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/bad_sectors.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/volume_sectors.h"

namespace qb::fuzz {

inline bool RunsTouchFailing(const std::vector<ImageRun>& runs, const BadSectorList& bad) {
  for (const ImageRun& run : runs) {
    if (bad.Touches(run.imageOffset, run.length, true)) return true;
  }
  return false;
}

inline void CheckBadSectorList(const VolumeSectors& sectors, std::uint64_t imageBytes) {
  const BadSectorList& bad = sectors.BadSectors();
  if (bad.size() > BadSectorList::kMostKept) Finding("more bad sectors kept than the bound");
  std::uint64_t next = 0;
  bool first = true;
  for (const FoundBadSector& s : bad.Sectors(sectors.Layout())) {
    if (s.offset % bad.sectorBytes() != 0) Finding("a bad sector not at a sector's start");
    if (!first && s.offset < next) Finding("bad sectors out of order or twice");
    if (imageBytes != 0 && s.offset >= imageBytes) Finding("a bad sector past the image");
    next = s.offset + 1;
    first = false;
  }
}

// Reads the file at path whole and checks that the read and the bad
// sectors agree. At most maxBytes are read.
inline void CheckFileAgainstBadSectors(Volume& volume, const DosPath& path, std::uint32_t size,
                                       std::uint64_t imageBytes) {
  VolumeSectors* sectors = volume.Sectors();
  if (sectors == nullptr) return;
  Result<std::vector<ImageRun>> runs = sectors->Runs(path);
  if (runs.ok()) {
    std::uint64_t fileOffset = 0;
    for (const ImageRun& run : *runs) {
      if (run.fileOffset != fileOffset || run.length == 0) Finding("byte runs out of order");
      if (imageBytes != 0 &&
          (run.imageOffset > imageBytes || run.length > imageBytes - run.imageOffset)) {
        Finding("a byte run past the image");
      }
      fileOffset += run.length;
    }
    if (fileOffset != size) Finding("byte runs that do not add up to the file");
  }
  const bool knownFailing = runs.ok() && RunsTouchFailing(*runs, sectors->BadSectors());
  std::unique_ptr<FileReader> reader;
  if (volume.OpenFile(path, reader) != 0) return;
  std::vector<char> bytes(std::min<std::uint32_t>(size, 1u << 20));
  std::size_t count = 0;
  const int rc = reader->ReadAt(0, bytes.data(), bytes.size(), count);
  if (!runs.ok() || bytes.size() != size) return;
  const BadSectorList& bad = sectors->BadSectors();
  if (knownFailing && rc == 0) Finding("a file on a sector known unreadable read");
  if (rc == 0 && RunsTouchFailing(*runs, bad))
    Finding("a file read whole lies on a failing sector");
  if (rc == dos::kDataError && bad.complete() && !RunsTouchFailing(*runs, bad)) {
    Finding("a data error with no bad sector to show for it");
  }
}

}  // namespace qb::fuzz
