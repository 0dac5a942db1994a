/*
 * Tests Delete Disks against a catalog of three disks, X, Y and Z, driven by queued keys: Space
 * marks a row, Enter asks the question, and Y confirms. The confirmed run checks the screen text,
 * the freed slots, the dead entry and comment-byte counts, and that a reloaded catalog matches the
 * one in memory. Every way of not confirming must leave the catalog file byte for byte as it was.
 */
#include "scan/delete_disks.h"

#include <gtest/gtest.h>

#include <optional>

#include "maintenance_fixture.h"
#include "support/catalog_reads.h"

namespace qb {
namespace {

using test::MaintenanceTest;

// X has comments of 10 and 5 characters, Z one of 20; Y has none.
class DeleteDisksTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MakeCatalog({{"X", 1, {{"X1.TXT", "ten chars!"}, {"X2.TXT", "five!"}}},
                 {"Y", 2, {{"Y1.TXT", ""}}},
                 {"Z", 3, {{"Z1.TXT", ""}, {"Z2.TXT", "twenty characters!!!"}, {"Z3.TXT", ""}}}},
                5);
  }
};

TEST_F(DeleteDisksTest, DeletesTheMarkedDisks) {
  const int freeBefore = session.catalog.FreePercent();
  term.Then([&] {
    EXPECT_EQ(Text(22, 5, 70),
              "Use the Space Bar to Select/Deselect disks to delete from QUILLBOX");
    EXPECT_EQ(Text(23, 5, 24), "database 'TEST.QX7'.");
    EXPECT_EQ(Text(21, 3, 12), "╔[Message]");
    EXPECT_EQ(Text(3, 6, 20), "╒[ Disk Names ]");
    EXPECT_EQ(Text(4, 7, 19), " X           ");
    EXPECT_EQ(CursorRow(8), 4);
  });
  term.Press(kKeySpace);  // X, and on to Y
  // The first Space left the cursor on Y, so Down reaches Z and Y stays unmarked.
  term.Press(Extended(scan::kDown));
  term.Press(kKeySpace);  // Z
  term.Then([&] {
    EXPECT_EQ(Text(4, 7, 19), "◄X          ►");
    EXPECT_EQ(Text(6, 7, 19), "◄Z          ►");
  });
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Do you really want to delete 2 disk(s) (Y/N)? ══►");
    // The instruction box is gone.
    EXPECT_EQ(Text(22, 5, 7), "▓▓▓");
  });
  term.Type("y\r");
  DeleteDisks(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 2 disk(s) deleted O.K.");
  const std::vector<DiskSlot> slots = Slots();
  // A deleted slot's name reads "nullnullnul", while Y keeps its name padded to 11 characters.
  EXPECT_EQ(slots[0].diskName, "nullnullnul");
  EXPECT_EQ(slots[1].diskName, "Y          ");
  EXPECT_EQ(slots[2].diskName, "nullnullnul");
  EXPECT_EQ(session.catalog.usedCount(), 1);
  EXPECT_EQ(session.catalog.disks()[0].diskName, "Y          ");
  // 5 dead entries are X's 2 files plus Z's 3, and 35 comment bytes are 10 + 5 + 20.
  EXPECT_EQ(session.catalog.deadEntries(), 5);
  EXPECT_EQ(session.catalog.deadCommentBytes(), 35);
  EXPECT_GT(session.catalog.FreePercent(), freeBefore);
  // The table in memory is the one in the file.
  Catalog reread;
  ASSERT_TRUE(reread.Load(home, kName).ok());
  EXPECT_EQ(reread.usedCount(), 1);
  EXPECT_EQ(reread.deadEntries(), 5);
  EXPECT_EQ(reread.deadCommentBytes(), 35);
}

TEST_F(DeleteDisksTest, DeletingEveryDiskLeavesNoDeadPercentage) {
  for (int k = 0; k < 3; ++k) term.Press(kKeySpace);
  term.Press(kKeyEnter);
  term.Type("Y\r");
  DeleteDisks(session);
  EXPECT_EQ(session.messageLine, " 3 disk(s) deleted O.K.");
  EXPECT_EQ(session.catalog.usedCount(), 0);
  EXPECT_EQ(session.catalog.totalFiles(), 0);
  // With no disk left the free percentage is 0, not 100; 6 dead entries are all 2 + 1 + 3 files.
  EXPECT_EQ(session.catalog.FreePercent(), 0);
  EXPECT_EQ(session.catalog.deadEntries(), 6);
  // A deleted slot takes the next disk.
  std::optional<std::int32_t> free;
  // The free slot found is the one SlotPosition(1) names, so the next disk reuses a deleted slot.
  ASSERT_TRUE(test::ReadInto(session.catalog.FindFreeSlot(), free));
  EXPECT_EQ(free, session.catalog.SlotPosition(1));
}

TEST_F(DeleteDisksTest, NothingChangesUnlessConfirmed) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
  };
  const Key n{'n', 0};
  // In "marked and unmarked", Space marks X and moves on, Up returns to X, and Space clears it, so
  // Enter finds nothing marked.
  const std::vector<Case> cases = {
      {"Esc with marks", {kKeySpace, kKeySpace, kKeyEsc}},
      {"nothing marked", {kKeyEnter}},
      {"marked and unmarked", {kKeySpace, Extended(scan::kUp), kKeySpace, kKeyEnter}},
      {"answer N", {kKeySpace, kKeyEnter, n, kKeyEnter}},
      {"answer X", {kKeySpace, kKeyEnter, Key{'x', 0}, kKeyEnter}},
      {"Esc at the question", {kKeySpace, kKeyEnter, kKeyEsc}},
      {"Return at the question", {kKeySpace, kKeyEnter, kKeyEnter}},
  };
  // One snapshot serves every case, so a case that writes anything also fails every case after it.
  const std::string bytes = CatalogBytes();
  for (const Case& c : cases) {
    for (const Key& key : c.keys) term.Press(key);
    DeleteDisks(session);
    EXPECT_EQ(term.pendingKeys(), 0u) << c.name;
    EXPECT_EQ(CatalogBytes(), bytes) << c.name;
    EXPECT_EQ(session.messageLine, "") << c.name;
    EXPECT_EQ(session.catalog.usedCount(), 3) << c.name;
  }
  // No case rings the bell, not even a wrong answer at the question.
  EXPECT_EQ(term.bells(), 0);
}

}  // namespace
}  // namespace qb
