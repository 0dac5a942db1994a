/*
 * Matches the games of the given DATs to catalogued disks with one batch of index queries. First
 * every rom with a size and a digest is gathered, and the view is asked which disks have that rom
 * as their image, raw or decoded, and which disks hold it as a file. The games are then walked
 * again in the same order, and the answers are read back by a running count. A game matches by
 * files only when all of its roms were asked about and some disk holds every one of them.
 */
#include "collection/dat_match.h"

#include <algorithm>
#include <tuple>

#include "platform/cp437.h"

namespace qb {

namespace {

// Any one digest is enough; the crc counts whenever it is present, whatever its value.
bool HasHash(const Hashes& hashes) {
  return hashes.crc32 || !hashes.md5.empty() || !hashes.sha1.empty();
}

// A rom that can be told: its size and a digest.
bool Telling(const DatRom& rom) { return rom.size.has_value() && HasHash(rom.hashes); }

// The disks holding a file of each telling rom, each disk once, ascending;
// and the disks whose image is each telling rom, in the roms' order.
struct RomAnswers {
  std::vector<std::vector<std::size_t>> fileDisks;
  std::vector<std::vector<ImageMatch>> images;
};

// Answer k of each list is read by MatchDats as roms[k]'s, so the queries keep the order in which
// the roms were gathered.
Result<RomAnswers> AskForRoms(IndexView& view, const std::vector<const DatRom*>& roms) {
  std::vector<ContentQuery> queries;
  queries.reserve(roms.size());
  // Only telling roms come here, so the size is always present.
  for (const DatRom* rom : roms) queries.push_back({*rom->size, rom->hashes});
  RomAnswers answers;
  QB_TRY_ASSIGN(answers.images, view.FindImages(queries));
  QB_TRY_ASSIGN(answers.fileDisks, view.FindFileDisks(queries));
  return answers;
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
  // Every telling rom asked about in one read of the index.
  std::vector<const DatRom*> roms;
  for (const DatFile& dat : dats) {
    for (const DatGame& game : dat.games) {
      for (const DatRom& rom : game.roms) {
        if (Telling(rom)) roms.push_back(&rom);
      }
    }
  }
  QB_TRY_ASSIGN(const RomAnswers answers, AskForRoms(view, roms));
  MatchReport report;
  // Asked advances only on telling roms, in the same DAT, game and rom order as the gathering
  // loop. For example, roms T, N, T in one game take answers 0 and 1.
  std::size_t asked = 0;  // the answers' place of the game's first telling rom
  for (std::size_t d = 0; d < dats.size(); ++d) {
    for (std::size_t g = 0; g < dats[d].games.size(); ++g) {
      const DatGame& game = dats[d].games[g];
      const DatPlace place{d, g};
      std::vector<std::size_t> byImage;
      // The disks holding every rom of the game as a file; none when a rom
      // cannot be told.
      std::vector<std::size_t> byFiles;
      // A game with no roms starts as not all telling, so it never matches by files.
      bool allTelling = !game.roms.empty();
      bool first = true;
      for (std::size_t r = 0; r < game.roms.size(); ++r) {
        if (!Telling(game.roms[r])) {
          allTelling = false;
          continue;
        }
        for (const ImageMatch& image : answers.images[asked]) {
          report.matches.push_back(
              {image.order, place, r, image.decoded ? MatchWay::kDecodedImage : MatchWay::kImage});
          byImage.push_back(image.order);
        }
        const std::vector<std::size_t>& these = answers.fileDisks[asked];
        // The first telling rom's disks seed the set, and each later rom narrows it.
        // set_intersection needs both lists ascending, which the file disks are. For example,
        // {1,4,7} and {4,7,9} leave {4,7}.
        if (first) {
          byFiles = these;
        } else {
          std::vector<std::size_t> both;
          std::set_intersection(byFiles.begin(), byFiles.end(), these.begin(), these.end(),
                                std::back_inserter(both));
          byFiles = std::move(both);
        }
        first = false;
        ++asked;
      }
      // A rom with no size or digest could be any file, so the files way is dropped for the whole
      // game.
      if (!allTelling) byFiles.clear();
      for (const std::size_t order : byFiles) {
        // A disk already matched by the image of any rom of this game is told once, by the image.
        if (std::find(byImage.begin(), byImage.end(), order) != byImage.end()) continue;
        // A files match gives one entry per rom of the game, and so one line each.
        for (std::size_t r = 0; r < game.roms.size(); ++r)
          report.matches.push_back({order, place, r, MatchWay::kFiles});
      }
      if (byImage.empty() && byFiles.empty()) report.missing.push_back(place);
    }
  }
  // Ties on all four keys, such as one rom matching both raw and decoded images of a disk, keep
  // their push order.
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
    // Matches whose disk lies past the disks given get no line.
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
