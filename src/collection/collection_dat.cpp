#include "collection/collection_dat.h"

#include "collection/dat_writer.h"
#include "platform/cp437.h"
#include "platform/shown_path.h"

namespace qb {

namespace {

bool IsImageFile(SourceKind kind) {
  return kind != SourceKind::kFolder && kind != SourceKind::kBlockDevice;
}

// The rom's name: the image file's own name, as every output shows a host
// path (so a name that is quoted there names no file of the set here); for
// a diskette read from a device, the disk's name as an image's.
std::string RomName(const IndexedDisk& disk, const std::string& diskName) {
  const std::string_view path = disk.sourcePath;
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!IsImageFile(disk.sourceKind) || file.empty()) return diskName + ".img";
  return ShownHostPath(file);
}

bool HasHash(const Hashes& hashes) {
  return hashes.crc32 || !hashes.md5.empty() || !hashes.sha1.empty();
}

}  // namespace

Result<CollectionDatCount> WriteCollectionDat(IndexView& view,
                                              const std::vector<CatalogDisk>& disks,
                                              const DatHeader& header, ChunkSink sink) {
  QB_TRY_ASSIGN(const std::vector<DiskRows> rows, view.ReadDisks());
  DatWriter writer(std::move(sink));
  QB_TRY(writer.Begin(header));
  CollectionDatCount count;
  for (std::size_t k = 0; k < rows.size() && k < disks.size(); ++k) {
    const IndexedDisk& disk = rows[k].disk;
    if (rows[k].state != DiskState::kCurrent || !disk.imageSize || !HasHash(disk.image)) {
      ++count.leftOut;
      continue;
    }
    DatGame game;
    game.name = Cp437ToUtf8(disks[k].name);
    game.description = game.name;
    game.roms.push_back({RomName(disk, game.name), disk.imageSize, disk.image});
    QB_TRY(writer.Add(game));
    ++count.games;
  }
  QB_TRY(writer.End());
  return count;
}

}  // namespace qb
