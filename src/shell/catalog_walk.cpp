/*
 * Walks the catalog disk by disk, in the order ReadDiskFigures gives. Each disk's file list is
 * copied out and cut into fixed-size entries. Each entry yields a trimmed name and, when its
 * stored position is positive, a comment view, and both go to onEntry. Any read failure stops the
 * walk and is returned as the result.
 */
#include "shell/catalog_walk.h"

#include <vector>

#include "catalog/catalog_format.h"
#include "platform/text.h"

namespace qb {

Status WalkCatalog(Catalog& catalog, const std::function<void(const DiskFigures&)>& onDisk,
                   const std::function<void(const WalkedEntry&)>& onEntry) {
  QB_TRY_ASSIGN(const std::vector<DiskFigures> figures, ReadDiskFigures(catalog));
  std::string list;
  std::string_view comment;
  for (const DiskFigures& disk : figures) {
    onDisk(disk);
    // A copy: the comments are read through the same window as the list.
    QB_TRY_ASSIGN(const std::string_view view,
                  catalog.ViewFileList(disk.disk->listPos, disk.disk->fileCount));
    list.assign(view);
    // A tail shorter than kFileEntrySize is ignored, and the test is written so that it cannot
    // underflow.
    for (std::size_t at = 0; at + kFileEntrySize <= list.size(); at += kFileEntrySize) {
      std::string_view name(list.data() + at, kFileNameSize);
      name = BeforeTrailingBlanks(name);
      // Reset for each entry, so an entry without a comment never shows the previous entry's
      // comment.
      comment = {};
      if (const std::int32_t commentPos = GetInt32(list.data() + at + kFileNameSize);
          commentPos > 0) {
        QB_TRY_ASSIGN(comment, catalog.ViewComment(commentPos));
      }
      onEntry({name, comment});
    }
  }
  return Ok();
}

}  // namespace qb
