// Two programs on one catalog, at the level of the catalog store: two
// Catalog objects on one file hold it as two programs would (the hold
// belongs to the open file, not to the process), so one process shows every
// rule; the two-process tests of the app show the same through the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/rebuild_catalog.h"
#include "catalog/slot_sort.h"
#include "catalog_samples.h"
#include "catalog_test_support.h"
#include "support/catalog_reads.h"

namespace qb {
namespace {

using namespace qb::test;

class CatalogLockTest : public ::testing::Test {
 protected:
  CatalogLockTest() { Put("T.QX7", MessyCatalog()); }
  std::string Path(const std::string& name) const { return home / name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteAll(Path(name), bytes); }
  std::string Bytes(const std::string& name = "T.QX7") const { return ReadAll(Path(name)); }

  TempFolder home;
};

// Every change a catalog can make, on the messy catalog's lists.
struct Change {
  const char* name;
  std::function<CatalogResult(Catalog&)> run;
};

std::vector<Change> Changes() {
  return {
      {"append an entry", [](Catalog& c) { return c.AppendFileEntry("NEW.TXT"); }},
      {"append a list",
       [](Catalog& c) {
         std::int32_t at = 0;
         return c.AppendFileEntries({"A", "B"}, at);
       }},
      {"write a slot",
       [](Catalog& c) { return c.WriteDiskSlot(c.SlotPosition(1), "NEW", 0, 0, 1); }},
      {"write every slot",
       [](Catalog& c) {
         Result<std::vector<DiskSlot>> slots = c.ReadSlots();
         return slots.ok() ? c.WriteAllSlots(*slots) : AsCatalogResult(slots.TakeError());
       }},
      {"delete a slot", [](Catalog& c) { return c.MarkSlotDeleted(c.SlotPosition(2)); }},
      {"count dead entries", [](Catalog& c) { return c.AddDeadEntries(1); }},
      {"count dead comment bytes", [](Catalog& c) { return c.AddDeadCommentBytes(1); }},
      {"point at a comment", [](Catalog& c) { return c.SetEntryCommentPos(233, 0); }},
      {"write a comment",
       [](Catalog& c) {
         std::int32_t at = 0;
         return c.WriteComment(233, 0, 0, "new", at);
       }},
      {"rebuild",
       [](Catalog& c) {
         const RebuildResult r = RebuildCatalog(c, c.capacity());
         return r.detail;
       }},
      {"sort", [](Catalog& c) { return SortCatalogSlots(c, SlotOrder::kByDiskName); }},
  };
}

TEST_F(CatalogLockTest, SecondCatalogOnAHeldFileReadsButNeverWrites) {
  Catalog first;
  ASSERT_TRUE(first.Load(home.path(), "T.QX7").ok());
  EXPECT_FALSE(first.inUse());
  Catalog second;
  ASSERT_TRUE(second.Load(home.path(), "T.QX7").ok());
  EXPECT_TRUE(second.inUse());
  // It reads all it needs.
  ASSERT_EQ(second.usedCount(), 2);
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(second.ReadFileList(217, 3), entries));
  std::string comment;
  ASSERT_TRUE(test::ReadInto(second.ReadComment(entries[0].commentPos), comment));
  EXPECT_EQ(comment, "hello");

  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    const CatalogResult r = change.run(second);
    EXPECT_EQ(r.status, CatalogStatus::kInUse);
    EXPECT_EQ(r.message, " Database T.QX7 is in use by another QuillBox; not changed.");
    EXPECT_EQ(Bytes(), MessyCatalog());
    EXPECT_FALSE(std::filesystem::exists(Path("&&temp.QX7")));
  }
  // The one that holds it writes.
  for (const Change& change : Changes()) {
    EXPECT_TRUE(change.run(first).ok()) << change.name;
  }
}

TEST_F(CatalogLockTest, HoldLastsThroughReloadsAndPassesOnWhenLetGo) {
  Catalog first;
  ASSERT_TRUE(first.Load(home.path(), "T.QX7").ok());
  ASSERT_TRUE(first.AppendFileEntry("X").ok());
  ASSERT_TRUE(first.Reload().ok());
  ASSERT_TRUE(first.Load(home.path(), "T.QX7").ok());
  Catalog second;
  ASSERT_TRUE(second.Load(home.path(), "T.QX7").ok());
  EXPECT_TRUE(second.inUse());
  EXPECT_TRUE(first.CheckOwned().ok());
  // While the first holds it, the second reads it again on every turn, and
  // so sees the first's changes.
  ASSERT_TRUE(first.WriteDiskSlot(first.SlotPosition(1), "NEW", 0, 0, 1).ok());
  EXPECT_TRUE(second.CatchUp());
  EXPECT_EQ(second.usedCount(), 3);
  EXPECT_TRUE(second.inUse());

  first.Close();
  EXPECT_TRUE(second.CatchUp());
  EXPECT_FALSE(second.inUse());
  EXPECT_TRUE(second.CheckOwned().ok());
  EXPECT_TRUE(second.AddDeadEntries(1).ok());
  // Held and unchanged: nothing to catch up with.
  EXPECT_FALSE(second.CatchUp());
}

// A file another program renames over the catalog, or removes: the catalog
// never writes into the file it still has open, and reads the new one.
TEST_F(CatalogLockTest, ReplacedOrRemovedFileIsNeverWritten) {
  Catalog catalog;
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  ASSERT_TRUE(CreateCatalog(home.path(), "OTHER.QX7", 3).ok());
  const std::string other = Bytes("OTHER.QX7");
  ASSERT_EQ(std::rename(Path("OTHER.QX7").c_str(), Path("T.QX7").c_str()), 0);
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    const CatalogResult r = change.run(catalog);
    EXPECT_EQ(r.status, CatalogStatus::kReplaced);
    EXPECT_EQ(r.message,
              " Database T.QX7 was replaced or removed by another program; not changed.");
    EXPECT_EQ(Bytes(), other);
  }
  EXPECT_TRUE(catalog.CatchUp());
  EXPECT_EQ(catalog.capacity(), 3);
  EXPECT_TRUE(catalog.AppendFileEntry("NEW.TXT").ok());
  EXPECT_EQ(Bytes().size(), other.size() + 16);

  std::filesystem::remove(Path("T.QX7"));
  EXPECT_EQ(catalog.AddDeadEntries(1).status, CatalogStatus::kReplaced);
  EXPECT_FALSE(catalog.CatchUp());  // nothing there to read: it stays as it was
  EXPECT_EQ(catalog.capacity(), 3);
}

// A rebuild puts a new file in place: the hold goes with it, without a
// moment in which another program could take it.
TEST_F(CatalogLockTest, RebuildAndSortHandTheHoldToTheNewFile) {
  Catalog first;
  ASSERT_TRUE(first.Load(home.path(), "T.QX7").ok());
  for (const Change& change : Changes()) {
    const std::string name = change.name;
    if (name != "rebuild" && name != "sort") continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(change.run(first).ok());
    Catalog second;
    ASSERT_TRUE(second.Load(home.path(), "T.QX7").ok());
    EXPECT_TRUE(second.inUse());
    EXPECT_EQ(second.AddDeadEntries(1).status, CatalogStatus::kInUse);
    EXPECT_TRUE(first.AppendFileEntry("AFTER").ok());
    EXPECT_FALSE(std::filesystem::exists(Path("&&temp.QX7")));
  }
}

}  // namespace
}  // namespace qb
