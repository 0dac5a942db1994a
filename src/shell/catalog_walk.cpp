#include "shell/catalog_walk.h"

#include <vector>

#include "catalog/catalog_format.h"
#include "platform/text.h"

namespace qb {

CatalogResult WalkCatalog(Catalog& catalog, const std::function<void(const DiskFigures&)>& onDisk,
                          const std::function<void(const WalkedEntry&)>& onEntry) {
  std::vector<DiskFigures> figures;
  if (CatalogResult r = ReadDiskFigures(catalog, figures); !r.ok()) return r;
  std::string list;
  std::string comment;
  for (const DiskFigures& disk : figures) {
    onDisk(disk);
    // A copy: the comments are read through the same window as the list.
    if (CatalogResult r = catalog.ReadFileListBytes(disk.disk->listPos, disk.disk->fileCount, list);
        !r.ok())
      return r;
    for (std::size_t at = 0; at + kFileEntrySize <= list.size(); at += kFileEntrySize) {
      std::string_view name(list.data() + at, kFileNameSize);
      name = BeforeTrailingBlanks(name);
      comment.clear();
      if (const std::int32_t commentPos = GetInt32(list.data() + at + kFileNameSize);
          commentPos > 0) {
        if (CatalogResult r = catalog.ReadComment(commentPos, comment); !r.ok()) return r;
      }
      onEntry({name, comment});
    }
  }
  return {};
}

}  // namespace qb
