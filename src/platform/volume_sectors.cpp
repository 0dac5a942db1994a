/*
 * Lists where a file's bytes lie in an image and checks those pieces against the bad sectors.
 */
#include "platform/volume_sectors.h"

namespace qb {

void AppendRun(std::vector<ImageRun>& runs, std::uint64_t imageOffset, std::uint64_t length) {
  if (length == 0) return;
  if (!runs.empty() && runs.back().imageOffset + runs.back().length == imageOffset) {
    runs.back().length += length;
    return;
  }
  // File offsets follow on: after a run at file offset 0 of length 512, the next run starts at
  // file offset 512.
  const std::uint64_t fileOffset = runs.empty() ? 0 : runs.back().fileOffset + runs.back().length;
  runs.push_back({fileOffset, imageOffset, length});
}

bool TouchesBadSector(const std::vector<ImageRun>& runs, const BadSectorList& bad) {
  for (const ImageRun& run : runs) {
    if (bad.Touches(run.imageOffset, run.length)) return true;
  }
  return false;
}

}  // namespace qb
