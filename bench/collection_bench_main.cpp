// quillbox_collectionbench DIR [--disks N] [--entries N] [--only WHAT]
// The collection's questions over a large index: writes DIR/home/BENCH.QXI
// once (N disks of N entries, through the store, each file's content drawn
// from a pool so that many are copies, every disk's image hashed), then
// times dupes, the disks whose files are all elsewhere, match of a DAT of
// 10 000 games, and the DAT and DFXML exports. Each is timed in processor
// time of this process (user + system), which a loaded machine disturbs
// less than the clock, and by the clock.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "collection/collection_dat.h"
#include "collection/dat_match.h"
#include "collection/dfxml_writer.h"
#include "collection/dupe_lines.h"
#include "platform/content_hash.h"

namespace {

using qb::CatalogDisk;
using qb::Hashes;

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The digests of content number k of the pool (not of real bytes: the
// questions only compare them).
Hashes ContentHashes(std::uint64_t k) {
  char md5[33];
  char sha1[41];
  std::snprintf(md5, sizeof md5, "%016llx%016llx", static_cast<unsigned long long>(k),
                static_cast<unsigned long long>(k * 2654435761u));
  std::snprintf(sha1, sizeof sha1, "%016llx%016llx%08x", static_cast<unsigned long long>(k),
                static_cast<unsigned long long>(k * 40503u), static_cast<unsigned>(k));
  return {static_cast<std::uint32_t>(k * 2246822519u), md5, sha1};
}

std::int64_t ContentSize(std::uint64_t k) { return static_cast<std::int64_t>(100 + k % 60000); }

std::string DiskName(int d) { return "DISK" + std::to_string(d); }

struct Shape {
  int disks = 999;
  int entries = 1000;
};

// Content of entry e of disk d: a third of the files are copies from a
// small pool (the same few thousand files on many disks), the rest have a
// content of their own.
std::uint64_t ContentOf(int d, int e) {
  std::uint64_t mix = static_cast<std::uint64_t>(d) * 1000003u + static_cast<std::uint64_t>(e);
  mix = (mix ^ (mix >> 29)) * 0xBF58476D1CE4E5B9u;
  mix ^= mix >> 32;
  if (mix % 3 == 0) return (mix / 3) % 5000;
  return 1000000 + static_cast<std::uint64_t>(d) * 100000 + static_cast<std::uint64_t>(e);
}

std::vector<CatalogDisk> Catalog(const Shape& shape) {
  std::vector<CatalogDisk> disks;
  for (int d = 0; d < shape.disks; ++d) {
    std::vector<std::string> names;
    for (int e = 0; e < shape.entries; ++e) names.push_back("F" + std::to_string(e) + ".DAT");
    disks.push_back({DiskName(d), qb::ListFingerprint(DiskName(d), names)});
  }
  return disks;
}

bool Build(const std::string& home, const Shape& shape) {
  qb::Result<qb::CollectionIndex::Opened> opened = qb::CollectionIndex::Open(home, "BENCH.QX7");
  if (!opened.ok()) return false;
  qb::Result<qb::IndexWriteRun> run = opened->index.BeginRun();
  if (!run.ok()) return false;
  const std::vector<CatalogDisk> catalog = Catalog(shape);
  for (int d = 0; d < shape.disks; ++d) {
    qb::IndexedDisk disk;
    disk.name = DiskName(d);
    disk.fingerprint = catalog[static_cast<std::size_t>(d)].fingerprint;
    disk.sourcePath = "/floppies/" + disk.name + ".img";
    disk.imageSize = 1474560;
    disk.image = ContentHashes(900000000u + static_cast<std::uint64_t>(d));
    disk.volume = qb::FatVolumeFacts{12, 512, 1, 2880, 0xF0, 1, "MSDOS5.0"};
    disk.programVersion = "7.00";
    disk.hashed = true;
    std::vector<qb::IndexedEntry> entries;
    for (int e = 0; e < shape.entries; ++e) {
      const std::uint64_t content = ContentOf(d, e);
      qb::IndexedEntry entry;
      entry.path = "\\DIR" + std::to_string(e / 100) + "\\F" + std::to_string(e) + ".DAT";
      entry.shortName = "F" + std::to_string(e) + ".DAT";
      entry.size = ContentSize(content);
      entry.dosDate = 0x2821;
      entry.hashes = ContentHashes(content);
      entry.firstCluster = static_cast<std::uint32_t>(2 + e);
      entry.runs = {{0, 16896 + e * 512, entry.size}};
      entries.push_back(std::move(entry));
    }
    if (!run->Add(disk, entries).ok()) return false;
  }
  return run->Commit().ok();
}

// 10 000 games: a quarter are images of disks, a quarter sets of three files
// of a disk (some of them copies on many disks), the rest nothing in the
// collection.
qb::DatFile MatchDat(const Shape& shape) {
  qb::DatFile dat;
  std::mt19937_64 random(42);
  for (int g = 0; g < 10000; ++g) {
    qb::DatGame game;
    game.name = "Game " + std::to_string(g);
    game.description = game.name;
    if (g % 4 == 0) {
      const auto d = static_cast<std::uint64_t>(random() % static_cast<std::uint64_t>(shape.disks));
      game.roms.push_back({"image.img", 1474560, ContentHashes(900000000u + d)});
    } else if (g % 4 == 1) {
      const int d = static_cast<int>(random() % static_cast<std::uint64_t>(shape.disks));
      const int first = static_cast<int>(random() % static_cast<std::uint64_t>(shape.entries - 3));
      for (int r = 0; r < 3; ++r) {
        const std::uint64_t c = ContentOf(d, first + r);
        game.roms.push_back({"f" + std::to_string(r), ContentSize(c), ContentHashes(c)});
      }
    } else {
      for (int r = 0; r < 2; ++r) {
        const std::uint64_t c = 50000000u + static_cast<std::uint64_t>(g * 2 + r);
        game.roms.push_back({"x" + std::to_string(r), ContentSize(c), ContentHashes(c)});
      }
    }
    dat.games.push_back(std::move(game));
  }
  return dat;
}

// Set by --only: the one question to time (for a profiler), else all.
std::string only;

void Time(const char* what, const std::function<bool()>& step) {
  if (!only.empty() && std::string(what).find(only) == std::string::npos) return;
  const double cpu = CpuSeconds();
  const auto wall = std::chrono::steady_clock::now();
  const bool ok = step();
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("%-40s %8.3f s processor %8.3f s clock%s\n", what, CpuSeconds() - cpu, wallSeconds,
              ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quillbox_collectionbench DIR [--disks N] [--entries N]\n");
    return 2;
  }
  Shape shape;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--disks") == 0) shape.disks = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--entries") == 0) shape.entries = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  const std::string home = std::string(argv[1]) + "/home";
  std::filesystem::create_directories(home);
  if (!std::filesystem::exists(home + "/BENCH.QXI")) {
    only.clear();
    Time("writing the index", [&] { return Build(home, shape); });
  }
  qb::Result<qb::CollectionIndex::Opened> opened = qb::CollectionIndex::Open(home, "BENCH.QX7");
  if (!opened.ok()) return 1;
  const std::vector<CatalogDisk> catalog = Catalog(shape);
  qb::Result<qb::IndexView> view = opened->index.View(catalog);
  if (!view.ok()) return 1;
  std::size_t bytes = 0;
  const qb::ChunkSink count = [&](std::string_view piece) -> qb::Status {
    bytes += piece.size();
    return qb::Ok();
  };
  Time("dupes", [&] { return qb::WriteDupeLines(*view, catalog, 0, count).ok(); });
  std::printf("  (%zu bytes of lines)\n", bytes);
  Time("dupes --disks", [&] { return qb::WriteRedundantDiskLines(*view, catalog, count).ok(); });
  const std::vector<qb::DatFile> dats = {MatchDat(shape)};
  Time("match, a DAT of 10 000 games", [&] {
    qb::Result<qb::MatchReport> report = qb::MatchDats(*view, dats);
    if (!report.ok()) return false;
    std::printf("  (%zu matches, %zu games missing)\n", report->matches.size(),
                report->missing.size());
    return true;
  });
  bytes = 0;
  Time("export --format dat", [&] {
    qb::DatHeader header;
    header.name = "BENCH";
    return qb::WriteCollectionDat(*view, catalog, header, count).ok();
  });
  bytes = 0;
  Time("export --format dfxml", [&] {
    return qb::WriteCollectionDfxml(*view, catalog, {"BENCH", "7.00", "", ""}, count).ok();
  });
  std::printf("  (%zu bytes of DFXML)\n", bytes);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %ld MB\n", usage.ru_maxrss / 1024);
  return 0;
}
