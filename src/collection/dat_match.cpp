#include "collection/dat_match.h"

#include <algorithm>
#include <tuple>

#include "platform/cp437.h"

namespace qb {

namespace {

bool HasHash(const Hashes& hashes) {
  return hashes.crc32 || !hashes.md5.empty() || !hashes.sha1.empty();
}

// A rom that can be told: its size and a digest.
bool Telling(const DatRom& rom) { return rom.size.has_value() && HasHash(rom.hashes); }

// The disks with a file of the rom's size and digests, each once, ascending.
Result<std::vector<std::size_t>> DisksHolding(IndexView& view, const DatRom& rom) {
  QB_TRY_ASSIGN(const std::vector<FileMatch> files, view.FindFiles({*rom.size, rom.hashes}));
  std::vector<std::size_t> orders;
  for (const FileMatch& f : files) orders.push_back(f.order);
  std::sort(orders.begin(), orders.end());
  orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
  return orders;
}

// The disks holding every rom of the game as a file.
Result<std::vector<std::size_t>> DisksHoldingAll(IndexView& view, const DatGame& game) {
  std::vector<std::size_t> holders;
  for (std::size_t r = 0; r < game.roms.size(); ++r) {
    if (!Telling(game.roms[r])) return std::vector<std::size_t>();
    QB_TRY_ASSIGN(const std::vector<std::size_t> these, DisksHolding(view, game.roms[r]));
    if (r == 0) {
      holders = these;
    } else {
      std::vector<std::size_t> both;
      std::set_intersection(holders.begin(), holders.end(), these.begin(), these.end(),
                            std::back_inserter(both));
      holders = std::move(both);
    }
    if (holders.empty()) break;
  }
  return holders;
}

}  // namespace

std::string_view MatchWayName(MatchWay way) {
  switch (way) {
    case MatchWay::kImage: return "image";
    case MatchWay::kDecodedImage: return "decoded image";
    case MatchWay::kFiles: return "files";
  }
  return "";
}

Result<MatchReport> MatchDats(IndexView& view, const std::vector<DatFile>& dats) {
  MatchReport report;
  for (std::size_t d = 0; d < dats.size(); ++d) {
    for (std::size_t g = 0; g < dats[d].games.size(); ++g) {
      const DatGame& game = dats[d].games[g];
      const DatPlace place{d, g};
      std::vector<std::size_t> byImage;
      for (std::size_t r = 0; r < game.roms.size(); ++r) {
        if (!Telling(game.roms[r])) continue;
        QB_TRY_ASSIGN(const std::vector<ImageMatch> images,
                      view.FindImages({*game.roms[r].size, game.roms[r].hashes}));
        for (const ImageMatch& image : images) {
          report.matches.push_back(
              {image.order, place, r, image.decoded ? MatchWay::kDecodedImage : MatchWay::kImage});
          byImage.push_back(image.order);
        }
      }
      QB_TRY_ASSIGN(const std::vector<std::size_t> byFiles, DisksHoldingAll(view, game));
      for (const std::size_t order : byFiles) {
        if (std::find(byImage.begin(), byImage.end(), order) != byImage.end()) continue;
        for (std::size_t r = 0; r < game.roms.size(); ++r)
          report.matches.push_back({order, place, r, MatchWay::kFiles});
      }
      if (byImage.empty() && byFiles.empty()) report.missing.push_back(place);
    }
  }
  std::stable_sort(report.matches.begin(), report.matches.end(),
                   [](const DiskMatch& a, const DiskMatch& b) {
                     return std::tie(a.order, a.place.dat, a.place.game, a.rom) <
                            std::tie(b.order, b.place.dat, b.place.game, b.rom);
                   });
  return report;
}

Status WriteMatchLines(const MatchReport& report, const std::vector<CatalogDisk>& disks,
                       const std::vector<DatFile>& dats, ChunkSink sink) {
  TextOutput output(std::move(sink));
  std::string& out = output.text();
  for (const DiskMatch& m : report.matches) {
    if (m.order >= disks.size()) continue;
    const DatGame& game = dats[m.place.dat].games[m.place.game];
    out += Cp437ToUtf8(disks[m.order].name);
    out += '\t';
    out += game.name;
    out += '\t';
    out += game.roms[m.rom].name;
    out += '\t';
    out += MatchWayName(m.way);
    out += '\n';
    QB_TRY(output.MaybeFlush());
  }
  return output.Flush();
}

Status WriteMissingLines(const MatchReport& report, const std::vector<DatFile>& dats,
                         ChunkSink sink) {
  TextOutput output(std::move(sink));
  for (const DatPlace& p : report.missing) {
    output.text() += dats[p.dat].games[p.game].name;
    output.text() += '\n';
    QB_TRY(output.MaybeFlush());
  }
  return output.Flush();
}

}  // namespace qb
