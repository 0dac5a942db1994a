#include "catalog/rebuild_catalog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "catalog/slot_sort.h"
#include "catalog_images.h"
#include "catalog_samples.h"
#include "catalog_test_support.h"
#include "platform/fault_plan.h"
#include "support/catalog_reads.h"

namespace qb {
namespace {

using namespace qb::test;

class RebuildCatalogTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return home / name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteAll(Path(name), bytes); }
  std::string Bytes(const std::string& name) const { return ReadAll(Path(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  TempFolder home;
  Catalog catalog;
};

TEST_F(RebuildCatalogTest, CompressKeepsLiveListsAndCommentsOnly) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());

  const RebuildResult r = RebuildCatalog(catalog, 10);
  ASSERT_TRUE(r.ok()) << r.detail.message;

  const std::string expected = MessyRebuilt(10);
  EXPECT_EQ(expected.size(), 10u + 190 + 16 * 4 + 7 + 5 + 7);
  EXPECT_EQ(Bytes("T.QX7"), expected);
  EXPECT_FALSE(Exists("&&temp.QX7"));

  // The catalog is loaded from the new file under its old name.
  EXPECT_EQ(catalog.name(), "T.QX7");
  EXPECT_EQ(catalog.capacity(), 10);
  EXPECT_EQ(catalog.deadEntries(), 0);
  EXPECT_EQ(catalog.deadCommentBytes(), 0);
  EXPECT_EQ(catalog.FreePercent(), 0);
  ASSERT_EQ(catalog.usedCount(), 2);
  EXPECT_EQ(catalog.disks()[0].diskName, "DISK2      ");
  EXPECT_EQ(catalog.disks()[1].listPos, 261);
  std::string comment;
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(277), comment));
  EXPECT_EQ(comment, "hello");
  // New disks go into the first free slot, right after the old ones.
  std::optional<std::int32_t> free;
  ASSERT_TRUE(test::ReadInto(catalog.FindFreeSlot(), free));
  EXPECT_EQ(free, catalog.SlotPosition(3));
}

// A catalog whose name in the home is a link to a file elsewhere (another
// disk, a folder two homes share): a rebuild or a sort writes the file the
// link leads to, beside it, and the link stays. Replacing the link by a new
// file in the home would leave the linked file behind, and whoever else
// uses it would go on with the old catalog.
TEST_F(RebuildCatalogTest, ACatalogLinkedFromTheHomeIsRebuiltWhereItLies) {
  const TempFolder elsewhere;
  const std::string linked = elsewhere / "SHARED.QX7";
  WriteAll(linked, MessyCatalog());
  std::filesystem::create_symlink(linked, Path("T.QX7"));
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());

  const RebuildResult r = RebuildCatalog(catalog, 12);
  ASSERT_TRUE(r.ok()) << r.detail.message;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("T.QX7")));
  EXPECT_EQ(ReadAll(linked), MessyRebuilt(12));
  ASSERT_TRUE(SortCatalogSlots(catalog, SlotOrder::kByFreeSpace).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("T.QX7")));
  // The catalog holds the linked file still: every write goes into it.
  ASSERT_TRUE(catalog.AddDeadEntries(1).ok());
  Catalog other;
  ASSERT_TRUE(other.LoadForReading(elsewhere.path(), "SHARED.QX7").ok());
  EXPECT_EQ(other.deadEntries(), 1);
  ASSERT_EQ(other.usedCount(), 2);
  for (std::size_t d = 0; d < 2; ++d)
    EXPECT_EQ(other.disks()[d].diskName, catalog.disks()[d].diskName);
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "&&temp.QX7"));
}

TEST_F(RebuildCatalogTest, ExpandAddsEmptySlotsAfterTheDisks) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog, 12).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(12));
  EXPECT_EQ(catalog.capacity(), 12);
}

// An entry whose comment is empty still has one (the list marks it): the
// rebuilt file keeps an empty comment record for it.
TEST_F(RebuildCatalogTest, EmptyCommentStaysAComment) {
  ByteBuilder b = CatalogHeader(1);
  SlotBytes(b, "DISK1", 31, 2, 5);  // data from 30; a byte of dead space first
  b.Raw("x");
  EntryBytes(b, "A.TXT", 63);  // 31
  EntryBytes(b, "B.TXT", 0);   // 47
  b.I16(0);                    // 63: the empty comment
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog, 1).ok());
  ByteBuilder expected = CatalogHeader(1);
  SlotBytes(expected, "DISK1", 30, 2, 5);
  EntryBytes(expected, "A.TXT", 62);
  EntryBytes(expected, "B.TXT", 0);
  expected.I16(0);
  EXPECT_EQ(Bytes("T.QX7"), expected.bytes);
}

TEST_F(RebuildCatalogTest, CatalogWithoutDisksBecomesItsSlotTableOnly) {
  ByteBuilder b = CatalogHeader(7, 3, 4);
  EmptySlots(b, 6);
  SlotBytes(b, kDeletedName, 144, 1, 3);
  EntryBytes(b, "DEAD.TXT", 0);
  Put("E.QX7", b.bytes);
  ASSERT_TRUE(catalog.Load(home.path(), "E.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog, 7).ok());
  ByteBuilder expected = CatalogHeader(7);
  EmptySlots(expected, 7);
  EXPECT_EQ(Bytes("E.QX7"), expected.bytes);
  EXPECT_EQ(Bytes("E.QX7").size(), 10u + 19 * 7);
}

TEST_F(RebuildCatalogTest, DiskWithoutFilesAndLargeFreeSpaceAreKept) {
  // A free-space figure of five digits shows as four, but the rebuild keeps
  // the slot's own figure; a negative one is simply unknown.
  ByteBuilder b = CatalogHeader(3);
  SlotBytes(b, "NOFILES", 40, 0, 12345);
  SlotBytes(b, "ONE", 68, 1, -7);
  EmptySlots(b, 1);
  EntryBytes(b, "X", 0);
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog, 3).ok());
  ByteBuilder expected = CatalogHeader(3);
  SlotBytes(expected, "NOFILES", 68, 0, 12345);  // points at the end, designates nothing
  SlotBytes(expected, "ONE", 68, 1, -1);
  EmptySlots(expected, 1);
  EntryBytes(expected, "X", 0);
  EXPECT_EQ(Bytes("T.QX7"), expected.bytes);
}

TEST_F(RebuildCatalogTest, FullDiskWhileWritingLeavesTheOldCatalogWhole) {
  const std::string before = MessyCatalog();
  Put("T.QX7", before);
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  RebuildResult r;
  {
    // The empty new catalog (200 bytes) fits, its lists and comments do not.
    FileSizeLimit limit(230);
    ASSERT_TRUE(limit.active());
    r = RebuildCatalog(catalog, 10);
  }
  EXPECT_EQ(r.failure, RebuildFailure::kBuild);
  EXPECT_EQ(r.detail.error, EFBIG);
  EXPECT_EQ(Bytes("T.QX7"), before);
  EXPECT_FALSE(Exists("&&temp.QX7"));
  // Still the old catalog, loaded and usable.
  ASSERT_TRUE(catalog.isOpen());
  EXPECT_EQ(catalog.deadEntries(), 2);
  ASSERT_EQ(catalog.usedCount(), 2);
  EXPECT_EQ(catalog.disks()[1].listPos, 287);
  Catalog again;
  EXPECT_TRUE(again.Load(home.path(), "T.QX7").ok());
  // And a rebuild with room works afterwards.
  ASSERT_TRUE(RebuildCatalog(catalog, 10).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
}

TEST_F(RebuildCatalogTest, ScratchFileThatCannotBeMadeChangesNothing) {
  const std::string before = MessyCatalog();
  Put("T.QX7", before);
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  std::filesystem::create_directory(Path("&&temp.QX7"));
  const RebuildResult r = RebuildCatalog(catalog, 10);
  EXPECT_EQ(r.failure, RebuildFailure::kCreate);
  EXPECT_EQ(r.detail.status, CatalogStatus::kCreateFailed);
  EXPECT_EQ(r.detail.message, " Unable to create database--probable disk full.");
  EXPECT_EQ(Bytes("T.QX7"), before);
  EXPECT_EQ(catalog.usedCount(), 2);
}

TEST_F(RebuildCatalogTest, FailedReplaceRemovesTheScratchFileAndKeepsTheCatalogLoaded) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  RebuildResult r;
  {
    // The rename that would put the new file in place fails.
    ScopedFaultPlan failRename(FaultPlan{FaultOp::kRename, 1, EIO});
    r = RebuildCatalog(catalog, 10);
  }
  EXPECT_EQ(r.failure, RebuildFailure::kBuild);
  EXPECT_EQ(r.detail.error, EIO);
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
  EXPECT_TRUE(catalog.isOpen());
  EXPECT_EQ(catalog.usedCount(), 2);
  // The catalog still holds its file and its lock: a rebuild works now.
  ASSERT_TRUE(RebuildCatalog(catalog, 10).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
}

TEST_F(RebuildCatalogTest, CatalogWhoseFileWasReplacedIsNotRebuiltOverTheNewOne) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  // The catalog's name now holds a folder with a file in it.
  std::filesystem::remove(Path("T.QX7"));
  std::filesystem::create_directory(Path("T.QX7"));
  Put("T.QX7/keep", "x");
  const RebuildResult r = RebuildCatalog(catalog, 10);
  EXPECT_EQ(r.failure, RebuildFailure::kRefused);
  EXPECT_EQ(r.detail.status, CatalogStatus::kReplaced);
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("T.QX7/keep"), "x");
  EXPECT_TRUE(catalog.isOpen());
  EXPECT_EQ(catalog.usedCount(), 2);
}

TEST_F(RebuildCatalogTest, LeftoverScratchFileIsReplacedButNeverRebuiltInPlace) {
  Put("&&temp.QX7", "leftover of an interrupted run");
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog, 10).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
  EXPECT_FALSE(Exists("&&temp.QX7"));

  // A catalog opened under the scratch name, in any case of its letters,
  // would be overwritten by its own rebuild: refused.
  for (const std::string name : {"&&temp.QX7", "&&TEMP.QX7", "&&Temp.qx7"}) {
    SCOPED_TRACE(name);
    Put(name, MessyCatalog());
    ASSERT_TRUE(catalog.Load(home.path(), name).ok());
    const RebuildResult r = RebuildCatalog(catalog, 10);
    EXPECT_EQ(r.failure, RebuildFailure::kRefused);
    EXPECT_EQ(Bytes(name), MessyCatalog());
    catalog.Close();
    std::filesystem::remove(Path(name));
  }
}

TEST_F(RebuildCatalogTest, AnOldCatalogOpenForReadingIsNeverReplaced) {
  Put("OLD.QXK", OldCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "OLD.QXK", false).ok());
  const RebuildResult r = RebuildCatalog(catalog, 20);
  EXPECT_EQ(r.detail.status, CatalogStatus::kReadOnly);
  EXPECT_EQ(Bytes("OLD.QXK"), OldCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));
}

// ---- conversion of the older format ------------------------------------

TEST_F(RebuildCatalogTest, ConvertWritesANewCatalogNextToTheOldOne) {
  Put("OLD.QXK", OldCatalog());
  Put("MAIN.QX7", MessyCatalog());
  ASSERT_TRUE(catalog.Load(home.path(), "MAIN.QX7").ok());

  EXPECT_EQ(ConvertedName("OLD.QXK"), "OLD.QX7");
  const RebuildResult r = ConvertCatalog(home.path(), "OLD.QXK", "OLD.QX7");
  ASSERT_TRUE(r.ok()) << r.detail.message;
  EXPECT_EQ(Bytes("OLD.QX7"), OldCatalogConverted());
  EXPECT_EQ(Bytes("OLD.QXK"), OldCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(catalog.name(), "MAIN.QX7");
  EXPECT_EQ(catalog.usedCount(), 2);

  Catalog converted;
  ASSERT_TRUE(converted.Load(home.path(), "OLD.QX7").ok());
  ASSERT_EQ(converted.usedCount(), 3);
  EXPECT_EQ(converted.disks()[2].freeText, "   ?");
  std::string comment;
  ASSERT_TRUE(test::ReadInto(converted.ReadComment(446), comment));
  EXPECT_EQ(comment, "second comment");
}

TEST_F(RebuildCatalogTest, ConvertOfAnAllEmptyOldCatalogGivesItsSlotTable) {
  ByteBuilder b = CatalogHeader(6, 1, 1);
  for (int k = 0; k < 5; ++k) OldSlotBytes(b, kEmptyName, 0, 0);
  OldSlotBytes(b, kDeletedName, 112, 1);
  EntryBytes(b, "DEAD", 0);
  Put("E.QXK", b.bytes);
  ASSERT_TRUE(ConvertCatalog(home.path(), "E.QXK", "E.QX7").ok());
  ByteBuilder expected = CatalogHeader(6);
  EmptySlots(expected, 6);
  EXPECT_EQ(Bytes("E.QX7"), expected.bytes);
  EXPECT_EQ(Bytes("E.QX7").size(), 10u + 19 * 6);
}

TEST_F(RebuildCatalogTest, ConvertNeverWritesOverAnExistingCatalog) {
  Put("OLD.QXK", OldCatalog());
  Put("OLD.QX7", MessyCatalog());
  const RebuildResult r = ConvertCatalog(home.path(), "OLD.QXK", "OLD.QX7");
  EXPECT_EQ(r.failure, RebuildFailure::kCreate);
  EXPECT_EQ(r.detail.status, CatalogStatus::kExists);
  EXPECT_EQ(r.detail.message, "Database OLD.QX7 already exists.");
  EXPECT_EQ(Bytes("OLD.QX7"), MessyCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));
}

TEST_F(RebuildCatalogTest, ConvertFailuresLeaveNoTarget) {
  // A damaged source: its list lies beyond the end of the file.
  ByteBuilder bad = CatalogHeader(1);
  OldSlotBytes(bad, "BROKEN", 9999, 3);
  Put("BAD.QXK", bad.bytes);
  RebuildResult r = ConvertCatalog(home.path(), "BAD.QXK", "BAD.QX7");
  EXPECT_EQ(r.failure, RebuildFailure::kLoad);
  EXPECT_EQ(r.detail.status, CatalogStatus::kDamaged);
  EXPECT_FALSE(Exists("BAD.QX7"));

  // A full disk while the new catalog is written.
  Put("OLD.QXK", OldCatalog());
  {
    FileSizeLimit limit(400);
    ASSERT_TRUE(limit.active());
    r = ConvertCatalog(home.path(), "OLD.QXK", "OLD.QX7");
  }
  EXPECT_EQ(r.failure, RebuildFailure::kBuild);
  EXPECT_EQ(r.detail.error, EFBIG);
  EXPECT_FALSE(Exists("OLD.QX7"));
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("OLD.QXK"), OldCatalog());
}

}  // namespace
}  // namespace qb
