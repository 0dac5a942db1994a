#include "catalog/rebuild_catalog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "catalog_images.h"
#include "catalog_test_support.h"

namespace qb {
namespace {

using namespace qb::test;

// Ten slots: DISK2 in slot 2 and DISK5 in slot 5, a deleted slot 3 still
// pointing at a replaced list, and every kind of dead space: the replaced
// list (201), an unreferenced comment (265), a shortened comment with its old
// tail (271), a comment shared by two entries (280) and the entry of an
// interrupted reading at the end (303).
std::string MessyCatalog() {
  ByteBuilder b = CatalogHeader(10, 2, 10);
  SlotBytes(b, kEmptyName, 0, 0, -1);
  SlotBytes(b, "DISK2", 217, 3, 720);
  SlotBytes(b, kDeletedName, 201, 1, 5);
  SlotBytes(b, kEmptyName, 0, 0, -1);
  SlotBytes(b, "DISK5", 287, 1, -1);
  EmptySlots(b, 5);
  EntryBytes(b, "OLD.TXT", 0);   // 201
  EntryBytes(b, "A.TXT", 280);   // 217
  EntryBytes(b, "B.TXT", 0);     // 233
  EntryBytes(b, "C.TXT", 271);   // 249
  CommentBytes(b, "gone");       // 265
  b.I16(3).Raw("abcdefg");       // 271: "abc" with the tail of a longer text
  CommentBytes(b, "hello");      // 280
  EntryBytes(b, "Z.ZIP", 280);   // 287
  EntryBytes(b, "JUNK.TXT", 0);  // 303
  return b.bytes;
}

// MessyCatalog rebuilt with `slots` slots: the two disks first, each list
// followed by its comments, the shared comment copied for each entry.
std::string MessyRebuilt(int slots) {
  const int data = 10 + 19 * slots + 1;
  ByteBuilder b = CatalogHeader(slots);
  SlotBytes(b, "DISK2", data, 3, 720);
  SlotBytes(b, "DISK5", data + 60, 1, -1);
  EmptySlots(b, slots - 2);
  EntryBytes(b, "A.TXT", data + 48);
  EntryBytes(b, "B.TXT", 0);
  EntryBytes(b, "C.TXT", data + 55);
  CommentBytes(b, "hello");
  CommentBytes(b, "abc");
  EntryBytes(b, "Z.ZIP", data + 76);
  CommentBytes(b, "hello");
  return b.bytes;
}

class RebuildCatalogTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return home_.File(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    WriteWholeFile(Path(name), bytes);
  }
  std::string Bytes(const std::string& name) const { return ReadWholeFile(Path(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  TempFolder home_;
  Catalog catalog_;
};

TEST_F(RebuildCatalogTest, CompressKeepsLiveListsAndCommentsOnly) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());

  const RebuildResult r = RebuildCatalog(catalog_, 10);
  ASSERT_TRUE(r.ok()) << r.detail.message;

  const std::string expected = MessyRebuilt(10);
  EXPECT_EQ(expected.size(), 10u + 190 + 16 * 4 + 7 + 5 + 7);
  EXPECT_EQ(Bytes("T.QX7"), expected);
  EXPECT_FALSE(Exists("&&temp.QX7"));

  // The catalog is loaded from the new file under its old name.
  EXPECT_EQ(catalog_.name(), "T.QX7");
  EXPECT_EQ(catalog_.capacity(), 10);
  EXPECT_EQ(catalog_.deadEntries(), 0);
  EXPECT_EQ(catalog_.deadCommentBytes(), 0);
  EXPECT_EQ(catalog_.FreePercent(), 0);
  ASSERT_EQ(catalog_.usedCount(), 2);
  EXPECT_EQ(catalog_.disks()[0].diskName, "DISK2      ");
  EXPECT_EQ(catalog_.disks()[1].listPos, 261);
  std::string comment;
  ASSERT_TRUE(catalog_.ReadComment(277, comment).ok());
  EXPECT_EQ(comment, "hello");
  // New disks go into the first free slot, right after the old ones.
  std::int32_t free = 0;
  ASSERT_TRUE(catalog_.FindFreeSlot(free).ok());
  EXPECT_EQ(free, catalog_.SlotPosition(3));
}

TEST_F(RebuildCatalogTest, ExpandAddsEmptySlotsAfterTheDisks) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog_, 12).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(12));
  EXPECT_EQ(catalog_.capacity(), 12);
}

TEST_F(RebuildCatalogTest, CatalogWithoutDisksBecomesItsSlotTableOnly) {
  ByteBuilder b = CatalogHeader(7, 3, 4);
  EmptySlots(b, 6);
  SlotBytes(b, kDeletedName, 144, 1, 3);
  EntryBytes(b, "DEAD.TXT", 0);
  Put("E.QX7", b.bytes);
  ASSERT_TRUE(catalog_.Load(home_.path(), "E.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog_, 7).ok());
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
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog_, 3).ok());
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
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());
  RebuildResult r;
  {
    // The empty new catalog (200 bytes) fits, its lists and comments do not.
    FileSizeLimit limit(230);
    ASSERT_TRUE(limit.active());
    r = RebuildCatalog(catalog_, 10);
  }
  EXPECT_EQ(r.failure, RebuildFailure::kBuild);
  EXPECT_EQ(r.detail.error, EFBIG);
  EXPECT_EQ(Bytes("T.QX7"), before);
  EXPECT_FALSE(Exists("&&temp.QX7"));
  // Still the old catalog, loaded and usable.
  ASSERT_TRUE(catalog_.is_open());
  EXPECT_EQ(catalog_.deadEntries(), 2);
  ASSERT_EQ(catalog_.usedCount(), 2);
  EXPECT_EQ(catalog_.disks()[1].listPos, 287);
  Catalog again;
  EXPECT_TRUE(again.Load(home_.path(), "T.QX7").ok());
  // And a rebuild with room works afterwards.
  ASSERT_TRUE(RebuildCatalog(catalog_, 10).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
}

TEST_F(RebuildCatalogTest, ScratchFileThatCannotBeMadeChangesNothing) {
  const std::string before = MessyCatalog();
  Put("T.QX7", before);
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());
  std::filesystem::create_directory(Path("&&temp.QX7"));
  const RebuildResult r = RebuildCatalog(catalog_, 10);
  EXPECT_EQ(r.failure, RebuildFailure::kCreate);
  EXPECT_EQ(r.detail.status, CatalogStatus::kCreateFailed);
  EXPECT_EQ(r.detail.message, " Unable to create database--probable disk full.");
  EXPECT_EQ(Bytes("T.QX7"), before);
  EXPECT_EQ(catalog_.usedCount(), 2);
}

TEST_F(RebuildCatalogTest, FailedReplaceRemovesTheScratchFileAndKeepsTheCatalogLoaded) {
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());
  // The catalog's name now holds a folder with a file in it: nothing can be
  // renamed over it.
  std::filesystem::remove(Path("T.QX7"));
  std::filesystem::create_directory(Path("T.QX7"));
  Put("T.QX7/keep", "x");
  const RebuildResult r = RebuildCatalog(catalog_, 10);
  EXPECT_EQ(r.failure, RebuildFailure::kBuild);
  EXPECT_NE(r.detail.error, 0);
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("T.QX7/keep"), "x");
  EXPECT_TRUE(catalog_.is_open());
  EXPECT_EQ(catalog_.usedCount(), 2);
}

TEST_F(RebuildCatalogTest, LeftoverScratchFileIsReplacedButNeverRebuiltInPlace) {
  Put("&&temp.QX7", "leftover of an interrupted run");
  Put("T.QX7", MessyCatalog());
  ASSERT_TRUE(catalog_.Load(home_.path(), "T.QX7").ok());
  ASSERT_TRUE(RebuildCatalog(catalog_, 10).ok());
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
  EXPECT_FALSE(Exists("&&temp.QX7"));

  // A catalog opened under the scratch name would be overwritten by its own
  // rebuild: refused.
  Put("&&temp.QX7", MessyCatalog());
  ASSERT_TRUE(catalog_.Load(home_.path(), "&&temp.QX7").ok());
  const RebuildResult r = RebuildCatalog(catalog_, 10);
  EXPECT_EQ(r.failure, RebuildFailure::kCreate);
  EXPECT_EQ(Bytes("&&temp.QX7"), MessyCatalog());
}

// ---- conversion of the older format ------------------------------------

// OLD.QXK: 20 slots of 17 bytes (data from 351), ALPHA in slot 2 with two
// files and one comment, a deleted slot 3, BETA in slot 4 without files,
// GAMMA in slot 20 with one file and a comment.
std::string OldCatalog() {
  ByteBuilder b = CatalogHeader(20, 5, 9);
  OldSlotBytes(b, kEmptyName, 0, 0);
  OldSlotBytes(b, "ALPHA", 351, 2);
  OldSlotBytes(b, kDeletedName, 351, 2);
  OldSlotBytes(b, "BETA", 390, 0);
  for (int k = 5; k <= 19; ++k) OldSlotBytes(b, kEmptyName, 0, 0);
  OldSlotBytes(b, "GAMMA", 390, 1);
  EntryBytes(b, "ONE.TXT", 383);      // 351
  EntryBytes(b, "TWO.TXT", 0);        // 367
  CommentBytes(b, "first");           // 383
  EntryBytes(b, "G.DAT", 406);        // 390
  CommentBytes(b, "second comment");  // 406
  return b.bytes;
}

std::string OldCatalogConverted() {
  ByteBuilder b = CatalogHeader(20);
  SlotBytes(b, "ALPHA", 391, 2, -1);
  SlotBytes(b, "BETA", 430, 0, -1);
  SlotBytes(b, "GAMMA", 430, 1, -1);
  EmptySlots(b, 17);
  EntryBytes(b, "ONE.TXT", 423);  // 391
  EntryBytes(b, "TWO.TXT", 0);    // 407
  CommentBytes(b, "first");       // 423
  EntryBytes(b, "G.DAT", 446);    // 430
  CommentBytes(b, "second comment");
  return b.bytes;
}

TEST_F(RebuildCatalogTest, ConvertWritesANewCatalogNextToTheOldOne) {
  Put("OLD.QXK", OldCatalog());
  Put("MAIN.QX7", MessyCatalog());
  ASSERT_TRUE(catalog_.Load(home_.path(), "MAIN.QX7").ok());

  EXPECT_EQ(ConvertedName("OLD.QXK"), "OLD.QX7");
  const RebuildResult r = ConvertCatalog(home_.path(), "OLD.QXK", "OLD.QX7");
  ASSERT_TRUE(r.ok()) << r.detail.message;
  EXPECT_EQ(Bytes("OLD.QX7"), OldCatalogConverted());
  EXPECT_EQ(Bytes("OLD.QXK"), OldCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(catalog_.name(), "MAIN.QX7");
  EXPECT_EQ(catalog_.usedCount(), 2);

  Catalog converted;
  ASSERT_TRUE(converted.Load(home_.path(), "OLD.QX7").ok());
  ASSERT_EQ(converted.usedCount(), 3);
  EXPECT_EQ(converted.disks()[2].freeText, "   ?");
  std::string comment;
  ASSERT_TRUE(converted.ReadComment(446, comment).ok());
  EXPECT_EQ(comment, "second comment");
}

TEST_F(RebuildCatalogTest, ConvertOfAnAllEmptyOldCatalogGivesItsSlotTable) {
  ByteBuilder b = CatalogHeader(6, 1, 1);
  for (int k = 0; k < 5; ++k) OldSlotBytes(b, kEmptyName, 0, 0);
  OldSlotBytes(b, kDeletedName, 112, 1);
  EntryBytes(b, "DEAD", 0);
  Put("E.QXK", b.bytes);
  ASSERT_TRUE(ConvertCatalog(home_.path(), "E.QXK", "E.QX7").ok());
  ByteBuilder expected = CatalogHeader(6);
  EmptySlots(expected, 6);
  EXPECT_EQ(Bytes("E.QX7"), expected.bytes);
  EXPECT_EQ(Bytes("E.QX7").size(), 10u + 19 * 6);
}

TEST_F(RebuildCatalogTest, ConvertNeverWritesOverAnExistingCatalog) {
  Put("OLD.QXK", OldCatalog());
  Put("OLD.QX7", MessyCatalog());
  const RebuildResult r = ConvertCatalog(home_.path(), "OLD.QXK", "OLD.QX7");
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
  RebuildResult r = ConvertCatalog(home_.path(), "BAD.QXK", "BAD.QX7");
  EXPECT_EQ(r.failure, RebuildFailure::kLoad);
  EXPECT_EQ(r.detail.status, CatalogStatus::kDamaged);
  EXPECT_FALSE(Exists("BAD.QX7"));

  // A full disk while the new catalog is written.
  Put("OLD.QXK", OldCatalog());
  {
    FileSizeLimit limit(400);
    ASSERT_TRUE(limit.active());
    r = ConvertCatalog(home_.path(), "OLD.QXK", "OLD.QX7");
  }
  EXPECT_EQ(r.failure, RebuildFailure::kBuild);
  EXPECT_EQ(r.detail.error, EFBIG);
  EXPECT_FALSE(Exists("OLD.QX7"));
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("OLD.QXK"), OldCatalog());
}

}  // namespace
}  // namespace qb
