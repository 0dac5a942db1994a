// Catalogs for the query tests, written through the catalog's own
// operations, as the cataloguing commands would leave them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace qb::test {

struct FixtureFile {
  std::string name;
  std::string comment;  // none when empty
};

struct FixtureDisk {
  std::string name;
  int freeK = -1;  // -1: unknown
  std::vector<FixtureFile> files;
};

// Creates home/name with the disks in slot order (and spare empty slots up
// to slots) and loads it into catalog. A disk's entries are appended in one
// run before their comments, so its file list stays in one piece.
inline CatalogResult WriteCatalogFixture(Catalog& catalog, const std::string& home,
                                         const std::string& name,
                                         const std::vector<FixtureDisk>& disks, int slots = 0) {
  const int capacity = std::max(slots, static_cast<int>(disks.size()));
  if (CatalogResult r = CreateCatalog(home, name, capacity); !r.ok()) return r;
  if (CatalogResult r = catalog.Load(home, name); !r.ok()) return r;
  for (std::size_t d = 0; d < disks.size(); ++d) {
    const FixtureDisk& disk = disks[d];
    Result<std::int32_t> listPos = catalog.EndPosition();
    if (!listPos) return AsCatalogResult(listPos.TakeError());
    std::vector<std::int32_t> entryPos(disk.files.size());
    for (std::size_t f = 0; f < disk.files.size(); ++f) {
      if (CatalogResult r = catalog.AppendFileEntry(disk.files[f].name, &entryPos[f]); !r.ok())
        return r;
    }
    for (std::size_t f = 0; f < disk.files.size(); ++f) {
      if (disk.files[f].comment.empty()) continue;
      std::int32_t commentPos = 0;
      if (CatalogResult r =
              catalog.WriteComment(entryPos[f], 0, 0, disk.files[f].comment, commentPos);
          !r.ok())
        return r;
    }
    if (CatalogResult r = catalog.WriteDiskSlot(
            catalog.SlotPosition(static_cast<int>(d) + 1), disk.name, *listPos,
            static_cast<std::int16_t>(disk.files.size()), static_cast<std::int16_t>(disk.freeK));
        !r.ok())
      return r;
  }
  return catalog.Reload();
}

// count files named prefix + number, e.g. "F0001.TXT".
inline std::vector<FixtureFile> NumberedFiles(const std::string& prefix, int count,
                                              const std::string& extension = ".TXT") {
  std::vector<FixtureFile> files;
  for (int i = 1; i <= count; ++i) {
    std::string number = std::to_string(i);
    number.insert(0, 4 - std::min<std::size_t>(number.size(), 4), '0');
    files.push_back({prefix + number + extension, {}});
  }
  return files;
}

}  // namespace qb::test
