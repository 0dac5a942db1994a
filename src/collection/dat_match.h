// Which DAT entry each catalogued diskette is: by its image file's size and
// digests, by its decoded image's (an archival or compressed image and the
// raw image of the same diskette are one), or, for a game of several roms,
// when every rom of the game is a file of the diskette by size and digests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "collection/dat_file.h"
#include "collection/text_output.h"
#include "index/collection_index.h"

namespace qb {

enum class MatchWay { kImage, kDecodedImage, kFiles };
// The word of a match line: "image", "decoded image", "files".
std::string_view MatchWayName(MatchWay way);

// Places in the DATs given: dats[dat].games[game].roms[rom].
struct DatPlace {
  std::size_t dat = 0;
  std::size_t game = 0;
  bool operator==(const DatPlace&) const = default;
};

struct DiskMatch {
  std::size_t order = 0;  // the disk's place in the catalog's disks
  DatPlace place;
  std::size_t rom = 0;
  MatchWay way = MatchWay::kImage;
  bool operator==(const DiskMatch&) const = default;
};

struct MatchReport {
  // In catalog order, then the DATs' order (DAT, game, rom).
  std::vector<DiskMatch> matches;
  // The games no current disk matches, in the DATs' order.
  std::vector<DatPlace> missing;
};

// Every current disk of the view against every game of the DATs. A game
// whose roms are files of a disk whose image is already matched to that
// game is told once, by the image.
Result<MatchReport> MatchDats(IndexView& view, const std::vector<DatFile>& dats);

// "DISK<TAB>GAME<TAB>ROM<TAB>image|decoded image|files", a line per match;
// disks are the catalog's (names in code page 437), as given to the view.
Status WriteMatchLines(const MatchReport& report, const std::vector<CatalogDisk>& disks,
                       const std::vector<DatFile>& dats, ChunkSink sink);
// "GAME", a line per game no diskette matches.
Status WriteMissingLines(const MatchReport& report, const std::vector<DatFile>& dats,
                         ChunkSink sink);

}  // namespace qb
