// A whole session over a catalog written with the catalog's own operations,
// for the commands that maintain comments, disks and diskettes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "support/catalog_fixture.h"
#include "support/catalog_reads.h"
#include "support/session_fixture.h"

namespace qb::test {

// Gives maintenance-command tests a session whose catalog is written by the catalog's own write
// operations and then read back through the same session. MakeCatalog must run first: it writes
// the file under home and points the session's settings at it. EntriesOf, CommentOf and Slots then
// read through session.catalog, and a failed read marks the test failed but still returns what was
// collected.
class MaintenanceTest : public SessionTest {
 protected:
  static constexpr const char* kName = "TEST.QX7";

  void MakeCatalog(const std::vector<FixtureDisk>& disks, int slots = 10) {
    ASSERT_TRUE(WriteCatalogFixture(session.catalog, home, kName, disks, slots).ok());
    session.settings.catalogName = kName;
  }

  std::string CatalogPath() const { return home + "/" + kName; }
  std::string CatalogBytes() const { return ReadAll(CatalogPath()); }

  std::vector<FileEntry> EntriesOf(int diskRow) {
    // diskRow counts from 1, so row 1 reads disks()[0]; it must lie between 1 and the number of
    // disks.
    const DiskRecord& disk = session.catalog.disks()[static_cast<std::size_t>(diskRow - 1)];
    std::vector<FileEntry> entries;
    EXPECT_TRUE(
        test::ReadInto(session.catalog.ReadFileList(disk.listPos, disk.fileCount), entries));
    return entries;
  }
  std::string CommentOf(const FileEntry& entry) {
    std::string text;
    EXPECT_TRUE(test::ReadInto(session.catalog.ReadComment(entry.commentPos), text));
    return text;
  }
  std::vector<DiskSlot> Slots() {
    std::vector<DiskSlot> slots;
    EXPECT_TRUE(test::ReadInto(session.catalog.ReadSlots(), slots));
    return slots;
  }
};

}  // namespace qb::test
