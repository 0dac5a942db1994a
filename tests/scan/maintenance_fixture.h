// A whole session over a catalog written with the catalog's own operations,
// for the commands that maintain comments, disks and diskettes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "support/catalog_fixture.h"
#include "support/session_fixture.h"

namespace qb::test {

class MaintenanceTest : public SessionTest {
 protected:
  static constexpr const char* kName = "TEST.QX7";

  void MakeCatalog(const std::vector<FixtureDisk>& disks, int slots = 10) {
    ASSERT_TRUE(WriteCatalogFixture(session.catalog, home, kName, disks, slots).ok());
    session.settings.catalogName = kName;
  }

  std::string CatalogPath() const { return home + "/" + kName; }
  std::string CatalogBytes() const { return ReadAll(CatalogPath()); }

  // The prompt line of the dialog box, without the field's fill.
  std::string DialogText() const {
    std::string text = Text(24, 2, 79);
    text.erase(text.find_last_not_of(" ░") + 1);
    return text;
  }
  // The lines of the standard message box, joined by blanks.
  std::string MessageBoxText() const {
    std::string text;
    for (int row = 16; row <= 18; ++row) {
      std::string line = Text(row, 39, 76);
      line.erase(line.find_last_not_of(' ') + 1);
      if (line.empty()) continue;
      if (!text.empty()) text += " ";
      text += line;
    }
    return text;
  }
  // The list row (top..bottom) whose cell at column shows the highlight; 0 if none.
  int CursorRow(int column, int top = 4, int bottom = 17) const {
    const auto highlight = session.settings.colors.dataHighlightPair.attribute();
    for (int r = top; r <= bottom; ++r) {
      if (AttrAt(r, column) == highlight) return r;
    }
    return 0;
  }

  std::vector<FileEntry> EntriesOf(int diskRow) {
    const DiskRecord& disk = session.catalog.disks()[static_cast<std::size_t>(diskRow - 1)];
    std::vector<FileEntry> entries;
    EXPECT_TRUE(session.catalog.ReadFileList(disk.listPos, disk.fileCount, entries).ok());
    return entries;
  }
  std::string CommentOf(const FileEntry& entry) {
    std::string text;
    EXPECT_TRUE(session.catalog.ReadComment(entry.commentPos, text).ok());
    return text;
  }
  std::vector<DiskSlot> Slots() {
    std::vector<DiskSlot> slots;
    EXPECT_TRUE(session.catalog.ReadSlots(slots).ok());
    return slots;
  }
};

}  // namespace qb::test
