// The collection index beside a catalog a command failed or was killed in:
// a disk's rows given as current describe exactly the list the catalog
// holds (the index is written after the catalog, so a stop between the two
// leaves them stale or absent, never wrong).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "command/index_upkeep.h"
#include "index/collection_index.h"
#include "index/index_file.h"
#include "platform/home.h"
#include "platform/text.h"
#include "support/catalog_reads.h"

namespace qb::test {

// finished: the command ran to its end, so every disk's rows are current.
inline void ExpectIndexNeverWrong(const std::string& home, const std::string& name,
                                  Catalog& catalog, bool finished) {
  const Result<std::string> fileName = IndexFileName(name);
  ASSERT_TRUE(fileName.ok());
  struct stat st {};
  if (::stat(HomeFile(home, *fileName).c_str(), &st) != 0) {
    EXPECT_FALSE(finished) << "no index after a whole run";
    return;
  }
  std::vector<CatalogDisk> keys;
  ASSERT_TRUE(test::ReadInto(CatalogIndexKeys(catalog), keys));
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, name);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened->notice, "");
  Result<IndexView> view = opened->index.View(keys);
  ASSERT_TRUE(view.ok()) << view.error().message;
  for (std::size_t order = 0; order < keys.size(); ++order) {
    Result<DiskRows> rows = view->ReadDisk(order);
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    if (finished) {
      EXPECT_EQ(rows->state, DiskState::kCurrent) << keys[order].name;
    }
    if (rows->state != DiskState::kCurrent) continue;
    const DiskRecord& disk = catalog.disks()[order];
    std::vector<FileEntry> files;
    ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(disk.listPos, disk.fileCount), files));
    ASSERT_EQ(rows->entries.size(), files.size()) << keys[order].name;
    for (std::size_t k = 0; k < files.size(); ++k)
      ASSERT_EQ(rows->entries[k].shortName, WithoutTrailingBlanks(files[k].fileName));
  }
}

}  // namespace qb::test
