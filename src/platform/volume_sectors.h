// What a volume read from sectors (a FAT image, a decoded image, a block
// device) tells of them beyond its files: the bad sectors found so far and
// where each file's bytes lie in the image. The reading of a diskette asks
// the volume it holds (DosServices::HeldSectors) while it walks and hashes
// it; nothing here reads more than the volume has read already, but for the
// clusters of the table it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/drive_backend.h"
#include "platform/result.h"

namespace qb {

class DecodedImage;

// One piece of a file's bytes in the image: bytes fileOffset..+length of
// the file lie at imageOffset..+length of the image (a decoded image: of its
// sectors), as DFXML's byte runs give them.
struct ImageRun {
  std::uint64_t fileOffset = 0;
  std::uint64_t imageOffset = 0;
  std::uint64_t length = 0;
  bool operator==(const ImageRun&) const = default;
};

// Appends length bytes at imageOffset as the next piece of a file: joined
// to the last run when they follow it in the image.
void AppendRun(std::vector<ImageRun>& runs, std::uint64_t imageOffset, std::uint64_t length);

// Whether any of runs touches a sector of bad.
bool TouchesBadSector(const std::vector<ImageRun>& runs, const BadSectorList& bad);

class VolumeSectors {
 public:
  virtual ~VolumeSectors() = default;

  // How the image's sectors lie on the diskette.
  virtual const SectorLayout& Layout() const = 0;
  // The bad sectors found so far: those a decoded image marks, and those
  // the reads since the volume was opened met (the filler, sectors that
  // fail to read).
  virtual const BadSectorList& BadSectors() const = 0;
  // Adds bad sectors found outside the volume's reads: the filler a
  // FillerScan found in the image file while it was hashed.
  virtual void NoteBadSectors(const BadSectorList& found) = 0;

  // Where the bytes of the file or folder at path lie: a file's up to its
  // size, a folder's whole clusters, the fixed root its area. Fails with 2
  // or 3 for a path not there, 23 or 27 for a chain that cannot be followed.
  virtual Result<std::vector<ImageRun>> Runs(const DosPath& path) = 0;
  // The same for a file its directory entry describes (first cluster and
  // size), without looking the path up again.
  virtual Result<std::vector<ImageRun>> FileRuns(std::uint32_t firstCluster,
                                                 std::uint32_t size) = 0;

  // The sectors decoded from an archival or compressed image, whose digests
  // tell it for the raw image of the same diskette; nullptr for a volume
  // read from its sectors as they are.
  virtual const DecodedImage* Decoded() const { return nullptr; }

  // Whether runs touch a bad sector found so far.
  bool Touches(const std::vector<ImageRun>& runs) const {
    return TouchesBadSector(runs, BadSectors());
  }
};

}  // namespace qb
