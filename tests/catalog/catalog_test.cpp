/*
 * Tests the catalog store against catalog files built byte by byte, so each expected file is
 * independent of the code under test. The layout is a 10-byte header, one 19-byte slot per
 * capacity unit, then 16-byte file entries and comment records of a 2-byte length plus text. Every
 * position the Catalog API takes or returns is one-based: the first slot sits at 11 and, in
 * SampleCatalog, the first entry at 68 after 67 bytes of header and slots. A Catalog must be
 * loaded before any call, and its disk table stays as of the last Load or Reload, so tests reload
 * before checking rows.
 */
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "catalog/rebuild_catalog.h"
#include "catalog_test_support.h"
#include "support/catalog_reads.h"

namespace qb {
namespace {

using test::ByteBuilder;

// Name fields that mark a slot as free or as deleted; Load skips both kinds when it builds the
// disk table, and FindFreeSlot may return either.
const std::string kEmpty = "???????????";
const std::string kDeleted = "nullnullnul";

// The 10-byte header: capacity as a 16-bit field, then the dead-entry and dead-comment-byte
// counters as 32-bit fields.
ByteBuilder Header(int capacity, std::int64_t deadEntries = 0, std::int64_t deadCommentBytes = 0) {
  ByteBuilder b;
  b.I16(capacity).I32(deadEntries).I32(deadCommentBytes);
  return b;
}

// One 19-byte slot: the name padded or cut to 11 bytes, the one-based list position, the file
// count and the free space in K, where -1 stands for unknown.
ByteBuilder& Slot(ByteBuilder& b, const std::string& name, std::int64_t listPos, int count,
                  int freeK) {
  return b.Text(name, 11).I32(listPos).I16(count).I16(freeK);
}

// One 16-byte file entry: the name in 12 bytes and a one-based comment position, where 0 means no
// comment.
ByteBuilder& Entry(ByteBuilder& b, const std::string& name, std::int64_t commentPos) {
  return b.Text(name, 12).I32(commentPos);
}

// Each test gets a fresh temporary folder; Bytes and Load default to T.QX7 so most cases read as
// one catalog.
class CatalogTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return home / name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteAll(Path(name), bytes); }
  std::string Bytes(const std::string& name = "T.QX7") const { return ReadAll(Path(name)); }
  CatalogResult Load(const std::string& name = "T.QX7") { return catalog.Load(home.path(), name); }

  TempFolder home;
  Catalog catalog;
};

// A catalog of 3 slots: slot 1 empty, slot 2 the disk WORK1 with A.TXT
// (comment "hello") and B.TXT, slot 3 deleted but still pointing somewhere.
//   header 10 + slots 57 = 67; entries at 68 and 84; comment at 100.
std::string SampleCatalog() {
  // Four dead entries and seven dead comment bytes in the header let later tests check that
  // counters are carried over, not recomputed. Slot 3 is deleted but keeps an impossible list
  // position and count, to show that deleted slots are never followed.
  ByteBuilder b = Header(3, 4, 7);
  Slot(b, kEmpty, 0, 0, -1);
  Slot(b, "WORK1", 68, 2, 720);
  Slot(b, kDeleted, 999999, 77, 5);
  Entry(b, "A.TXT", 100);
  Entry(b, "B.TXT", 0);
  b.I16(5).Raw("hello");
  return b.bytes;
}

TEST_F(CatalogTest, CreatedFileHasTheExactLayoutAndLoadsEmpty) {
  const CatalogResult created = CreateCatalog(home.path(), "T.QX7", 3);
  ASSERT_TRUE(created.ok()) << created.message;
  EXPECT_EQ(created.message, " Database T.QX7 created O.K.");
  ByteBuilder expected = Header(3);
  for (int k = 0; k < 3; ++k) Slot(expected, kEmpty, 0, 0, -1);
  EXPECT_EQ(Bytes(), expected.bytes);
  // Header plus three empty slots: 10 + 3 * 19 = 67 bytes, with nothing after the slot table.
  EXPECT_EQ(Bytes().size(), 10u + 19 * 3);

  ASSERT_TRUE(Load().ok());
  EXPECT_TRUE(catalog.isOpen());
  EXPECT_EQ(catalog.name(), "T.QX7");
  EXPECT_EQ(catalog.capacity(), 3);
  EXPECT_EQ(catalog.usedCount(), 0);
  EXPECT_EQ(catalog.totalFiles(), 0);
  // With no disks the largest list equals the capacity of 3; the next test shows a list longer
  // than the capacity taking over.
  EXPECT_EQ(catalog.largestList(), 3);
  EXPECT_EQ(catalog.FreePercent(), 0);
  // A 67-byte file rounds to 0K, but sizeK never reports less than 2.
  EXPECT_EQ(catalog.sizeK(), 2);
}

TEST_F(CatalogTest, LoadBuildsTheDiskTableFromOccupiedSlotsOnly) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(catalog.capacity(), 3);
  EXPECT_EQ(catalog.deadEntries(), 4);
  EXPECT_EQ(catalog.deadCommentBytes(), 7);
  // Only slot 2 counts: slot 1 has the free name and slot 3 the deleted one, whatever their other
  // fields say.
  ASSERT_EQ(catalog.usedCount(), 1);  // the deleted slot is skipped although it has a count
  const DiskRecord& row = catalog.disks()[0];
  EXPECT_EQ(row.diskName, "WORK1      ");
  EXPECT_EQ(row.listPos, 68);
  EXPECT_EQ(row.fileCount, 2);
  // The free-space text is the stored 720 right-justified in four characters.
  EXPECT_EQ(row.freeText, " 720");
  EXPECT_EQ(catalog.totalFiles(), 2);
  EXPECT_EQ(catalog.largestList(), 3);

  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(row.listPos, row.fileCount), entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].fileName, "A.TXT       ");
  EXPECT_EQ(entries[0].commentPos, 100);
  // Each entry also reports its own one-based position, 68 and 68 + 16 = 84, which later writes
  // take to name the entry.
  EXPECT_EQ(entries[0].position, 68);
  EXPECT_EQ(entries[1].fileName, "B.TXT       ");
  EXPECT_EQ(entries[1].commentPos, 0);
  EXPECT_EQ(entries[1].position, 84);
  std::string text;
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(100), text));
  EXPECT_EQ(text, "hello");
  // Position 0 is no comment and reads as an empty text rather than an error.
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(0), text));
  EXPECT_EQ(text, "");
}

// Header 10 + one slot 19 = 29 bytes, so the list starts at 30, and its four entries exceed the
// capacity of 1, so the largest list is 4.
TEST_F(CatalogTest, LargestListIsTheLongestListWhenAboveCapacity) {
  ByteBuilder b = Header(1);
  Slot(b, "BIG", 30, 4, 0);
  for (int k = 0; k < 4; ++k) Entry(b, "F" + std::to_string(k), 0);
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(catalog.largestList(), 4);
  EXPECT_EQ(catalog.disks()[0].freeText, "   0");
}

// The expected values divide the file size by 1024, round halves to even and raise anything below
// 2 to 2.
TEST_F(CatalogTest, SizeKRoundsHalvesToEvenAndIsAtLeastTwo) {
  struct Case {
    int slots;
    std::size_t padding;
    std::size_t size;
    int sizeK;
  };
  // 134 slots make 10 + 134 * 19 = 2556 bytes, 2.496K and so 2; 135 slots make 2575, 2.51K and so
  // 3; padding gives exactly 2.5K, which rounds to 2, and 3.5K, which rounds to 4.
  const Case cases[] = {
      {0, 0, 10, 2},      {134, 0, 2556, 2},  {135, 0, 2575, 3},
      {0, 2550, 2560, 2}, {0, 3574, 3584, 4}, {0, 2600, 2610, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "S" + std::to_string(c.size) + ".QX7";
    ASSERT_TRUE(CreateCatalog(home.path(), name, c.slots).ok());
    if (c.padding > 0) Put(name, Bytes(name) + std::string(c.padding, 'x'));  // unreferenced data
    ASSERT_EQ(Bytes(name).size(), c.size);
    ASSERT_TRUE(catalog.Load(home.path(), name).ok());
    EXPECT_EQ(catalog.sizeK(), c.sizeK);
  }
}

TEST_F(CatalogTest, FreePercentUsesTheConstantsTwelveAndEight) {
  // deadEntries 10, capacity 10, a file of 1208 bytes: 120 / 1010 * 100 = 11.88.
  ByteBuilder b = Header(10, 10, 0);
  // The figures in the comment above are 10 dead entries times 12 bytes, 120, over the 1208-byte
  // file less 190 bytes of slots and 8, 1010.
  Slot(b, "ONE", 201, 0, 3);
  for (int k = 1; k < 10; ++k) Slot(b, kEmpty, 0, 0, -1);
  b.Raw(std::string(1208 - 200, 'x'));
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(Load().ok());
  // 11.88 percent is rounded to the nearest whole number, not cut, giving 12 rather than 11.
  EXPECT_EQ(catalog.FreePercent(), 12);

  // Recomputed from the current size: 4 more entries make 120 / 1074 = 11.17 -> 11.
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(catalog.AppendFileEntry("X").ok());
  // Four appended entries add 64 bytes to the denominator without reloading, so FreePercent reads
  // the current file size, not the one at load.
  EXPECT_EQ(catalog.FreePercent(), 11);

  // No disks: 0 whatever the counters say.
  ByteBuilder none = Header(10, 10, 50);
  for (int k = 0; k < 10; ++k) Slot(none, kEmpty, 0, 0, -1);
  Put("N.QX7", none.bytes);
  ASSERT_TRUE(Load("N.QX7").ok());
  EXPECT_EQ(catalog.FreePercent(), 0);
}

// FreeText turns a stored free-space figure into four characters: right-justified, cut to its
// first four digits when longer, and "?" for any negative value down to the 16-bit minimum.
TEST(FreeTextTest, RightJustifiedCutOrUnknown) {
  struct Case {
    int freeK;
    const char* text;
  };
  for (const Case& c :
       {Case{-1, "   ?"}, Case{-2, "   ?"}, Case{-32768, "   ?"}, Case{0, "   0"}, Case{5, "   5"},
        Case{720, " 720"}, Case{9999, "9999"}, Case{12345, "1234"}, Case{32767, "3276"}}) {
    EXPECT_EQ(FreeText(c.freeK), c.text) << c.freeK;
  }
}

// The order of calls is the one a disk addition uses: find a slot, take the end of the file as
// list position, append each entry, and only then write the slot.
TEST_F(CatalogTest, AddingADiskWritesEntriesThenTheSlot) {
  ASSERT_TRUE(CreateCatalog(home.path(), "T.QX7", 2).ok());
  ASSERT_TRUE(Load().ok());
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindFreeSlot(), slot));
  // Slot 1 is at one-based position 11, straight after the header.
  EXPECT_EQ(slot, 11);
  std::int32_t listPos = 0;
  ASSERT_TRUE(test::ReadInto(catalog.EndPosition(), listPos));
  // EndPosition is one past the last byte: 10 + 2 * 19 = 48 bytes, so the list starts at 49.
  EXPECT_EQ(listPos, 10 + 38 + 1);
  std::int32_t entryPos = 0;
  ASSERT_TRUE(catalog.AppendFileEntry("A.TXT", &entryPos).ok());
  EXPECT_EQ(entryPos, listPos);
  // Names longer than 12 characters are cut to the entry's 12 bytes; the second entry lands 16
  // bytes after the first.
  ASSERT_TRUE(catalog.AppendFileEntry("LONGMEMBERNAME.DOC", &entryPos).ok());  // cut to 12
  EXPECT_EQ(entryPos, listPos + 16);
  ASSERT_TRUE(catalog.WriteDiskSlot(*slot, "WORK1", listPos, 2, 354).ok());

  ByteBuilder expected = Header(2);
  Slot(expected, "WORK1", 49, 2, 354);
  Slot(expected, kEmpty, 0, 0, -1);
  Entry(expected, "A.TXT", 0);
  Entry(expected, "LONGMEMBERNA", 0);
  EXPECT_EQ(Bytes(), expected.bytes);

  // The table is as of the last load until the caller reloads.
  EXPECT_EQ(catalog.usedCount(), 0);
  // Writing a slot changes the file but not the in-memory table, which still shows no disks until
  // this Reload.
  ASSERT_TRUE(catalog.Reload().ok());
  ASSERT_EQ(catalog.usedCount(), 1);
  EXPECT_EQ(catalog.disks()[0].freeText, " 354");
  EXPECT_EQ(catalog.totalFiles(), 2);
}

// A whole list in one write: the entries, then the comments of those that
// have one (an empty comment is still one), each entry pointing at its own.
TEST_F(CatalogTest, WholeListWithItsCommentsGoesInOneWrite) {
  // AppendFileList writes all entries first and then the comment records of those that have one,
  // with each entry pointing at its own record.
  ASSERT_TRUE(CreateCatalog(home.path(), "T.QX7", 1).ok());
  ASSERT_TRUE(Load().ok());
  const std::vector<NewFileEntry> entries = {
      {"A.TXT", "about a"}, {"B.TXT", std::nullopt}, {"LONGMEMBERNAME.DOC", ""}, {"D.TXT", "d"}};
  std::int32_t listPos = 0;
  ASSERT_TRUE(catalog.AppendFileList(entries, listPos).ok());
  // One slot gives 29 bytes, so the list starts at 30. The comments then follow the four entries
  // at 94, 103 and 105, because "about a" takes 2 + 7 bytes and the empty comment takes 2.
  EXPECT_EQ(listPos, 10 + 19 + 1);
  ASSERT_TRUE(catalog.WriteDiskSlot(11, "WORK1", listPos, 4, 1).ok());
  // Entries at 30, 46, 62, 78; comments at 94 (2 + 7), 103 (2 + 0), 105.
  ByteBuilder expected = Header(1);
  Slot(expected, "WORK1", 30, 4, 1);
  Entry(expected, "A.TXT", 94);
  Entry(expected, "B.TXT", 0);
  Entry(expected, "LONGMEMBERNA", 103);
  Entry(expected, "D.TXT", 105);
  expected.I16(7).Raw("about a").I16(0).I16(1).Raw("d");
  EXPECT_EQ(Bytes(), expected.bytes);
  std::string text;
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(105), text));
  EXPECT_EQ(text, "d");

  // Nothing to append: the end of the file, and nothing written.
  std::int32_t end = 0;
  ASSERT_TRUE(catalog.AppendFileList({}, end).ok());
  // An empty list writes nothing and returns the end position, 107 bytes plus one.
  EXPECT_EQ(end, static_cast<std::int32_t>(expected.bytes.size()) + 1);

  // A comment too long, or a disk full part way: the file stays as it was.
  const std::string before = Bytes();
  // A length above 32767 does not fit the 16-bit length field, so the call is refused before
  // anything is written.
  EXPECT_EQ(catalog.AppendFileList({{"X", std::string(32768, 'x')}}, end).status,
            CatalogStatus::kInvalidArgument);
  CatalogResult full;
  {
    // The size limit leaves 20 bytes, less than the 16-byte entry plus its 29-byte comment record,
    // so the write tears and the file must come back to its earlier bytes.
    test::FileSizeLimit limit(before.size() + 20);
    ASSERT_TRUE(limit.active());
    full = catalog.AppendFileList({{"Y", "a comment that does not fit"}}, end);
  }
  EXPECT_EQ(full.status, CatalogStatus::kWriteFailed);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(CatalogTest, DiskWithoutFilesPointsAtTheEndAndLoads) {
  ASSERT_TRUE(CreateCatalog(home.path(), "T.QX7", 1).ok());
  ASSERT_TRUE(Load().ok());
  std::int32_t listPos = 0;
  ASSERT_TRUE(test::ReadInto(catalog.EndPosition(), listPos));
  // A disk with no files still gets a list position, the end of the file, 30 here; reading zero
  // entries there gives an empty list and clears what was in the vector.
  ASSERT_TRUE(catalog.WriteDiskSlot(11, "EMPTYDISK", listPos, 0, 1213).ok());
  ASSERT_TRUE(catalog.Reload().ok());
  ASSERT_EQ(catalog.usedCount(), 1);
  EXPECT_EQ(catalog.disks()[0].listPos, 30);
  std::vector<FileEntry> entries{FileEntry{}};
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(30, 0), entries));
  EXPECT_TRUE(entries.empty());
}

// Slot names are compared over all 11 bytes and by case, with shorter queries padded with blanks:
// "work1" never matches, and the first matching slot wins over a later copy.
TEST_F(CatalogTest, FindDiskSlotMatchesElevenCharactersExactly) {
  ByteBuilder b = Header(4);
  Slot(b, kDeleted, 0, 0, 0);
  Slot(b, "work1", 86, 0, 0);
  Slot(b, "WORK1", 86, 0, 0);
  Slot(b, "WORK1", 86, 0, 0);  // a second copy: the first one wins
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(Load().ok());
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("WORK1"), slot));
  // Slot 3 is at 11 + 2 * 19 = 49; slot 2, with "work1", is skipped.
  EXPECT_EQ(slot, 11 + 2 * 19);
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("WORK1      "), slot));
  EXPECT_EQ(slot, 11 + 2 * 19);
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("WORK"), slot));
  EXPECT_EQ(slot, std::nullopt);
  // A query longer than 11 characters matches nothing rather than being cut.
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("WORK1      X"), slot));
  EXPECT_EQ(slot, std::nullopt);
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot(kDeleted), slot));
  // The deleted name itself can be searched for, finding slot 1.
  EXPECT_EQ(slot, 11);
}

// Both disks share one end position as list start: DISK1 has the single entry F1 there, DISK2 has
// no files.
TEST_F(CatalogTest, DeletedSlotIsReusedFirstAndRowsFollowSlotOrder) {
  ASSERT_TRUE(CreateCatalog(home.path(), "T.QX7", 3).ok());
  ASSERT_TRUE(Load().ok());
  std::int32_t end = 0;
  ASSERT_TRUE(test::ReadInto(catalog.EndPosition(), end));
  ASSERT_TRUE(catalog.AppendFileEntry("F1").ok());
  ASSERT_TRUE(catalog.WriteDiskSlot(catalog.SlotPosition(1), "DISK1", end, 1, 10).ok());
  ASSERT_TRUE(catalog.WriteDiskSlot(catalog.SlotPosition(2), "DISK2", end, 0, 20).ok());

  // Delete DISK1: only the name bytes change.
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("DISK1"), slot));
  // Deleting writes only the deleted name over the slot; the caller counts the dead entries itself
  // with AddDeadEntries.
  ASSERT_TRUE(catalog.MarkSlotDeleted(*slot).ok());
  ASSERT_TRUE(catalog.AddDeadEntries(1).ok());
  DiskSlot stored;
  ASSERT_TRUE(test::ReadInto(catalog.ReadDiskSlot(*slot), stored));
  // Position, count and free space stay in the deleted slot, as the stored DiskSlot shows.
  EXPECT_EQ(stored, (DiskSlot{kDeleted, end, 1, 10}));
  ASSERT_TRUE(catalog.Reload().ok());
  ASSERT_EQ(catalog.usedCount(), 1);
  EXPECT_EQ(catalog.disks()[0].diskName, "DISK2      ");
  EXPECT_EQ(catalog.deadEntries(), 1);

  // The next disk takes the deleted slot 1 and becomes row 1.
  ASSERT_TRUE(test::ReadInto(catalog.FindFreeSlot(), slot));
  // The deleted slot 1 is offered before the still-empty slot 3, and because rows follow slot
  // order DISK3 then comes before DISK2.
  EXPECT_EQ(slot, 11);
  ASSERT_TRUE(catalog.WriteDiskSlot(*slot, "DISK3", end, 0, -1).ok());
  ASSERT_TRUE(catalog.Reload().ok());
  ASSERT_EQ(catalog.usedCount(), 2);
  EXPECT_EQ(catalog.disks()[0].diskName, "DISK3      ");
  EXPECT_EQ(catalog.disks()[0].freeText, "   ?");
  EXPECT_EQ(catalog.disks()[1].diskName, "DISK2      ");
}

// With zero slots the file is only the header, FindFreeSlot has nothing to offer and a slot write
// at 11 is refused because no slot lies there.
TEST_F(CatalogTest, ZeroSlotCatalogIsAlwaysFull) {
  ASSERT_TRUE(CreateCatalog(home.path(), "T.QX7", 0).ok());
  EXPECT_EQ(Bytes().size(), 10u);
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(catalog.usedCount(), 0);
  EXPECT_EQ(catalog.largestList(), 0);
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindFreeSlot(), slot));
  EXPECT_EQ(slot, std::nullopt);
  EXPECT_EQ(catalog.WriteDiskSlot(11, "X", 11, 0, 0).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(Bytes().size(), 10u);
}

TEST_F(CatalogTest, FullCatalogStillFindsItsDisks) {
  ByteBuilder b = Header(2);
  Slot(b, "A", 49, 0, 1);
  Slot(b, "B", 49, 0, 2);
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(Load().ok());
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindFreeSlot(), slot));
  EXPECT_EQ(slot, std::nullopt);
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("B"), slot));
  EXPECT_EQ(slot, 30);
}

// 70004 is beyond a 16-bit field, so the counters are checked byte for byte in the header as full
// 32-bit values, and again after a reload.
TEST_F(CatalogTest, DeadCountersAreWrittenAsWholeFields) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  ASSERT_TRUE(catalog.AddDeadEntries(70000).ok());
  ASSERT_TRUE(catalog.AddDeadCommentBytes(35).ok());
  EXPECT_EQ(catalog.deadEntries(), 70004);
  EXPECT_EQ(catalog.deadCommentBytes(), 42);
  EXPECT_EQ(Bytes().substr(0, 10), Header(3, 70004, 42).bytes);
  ASSERT_TRUE(catalog.Reload().ok());
  EXPECT_EQ(catalog.deadEntries(), 70004);
}

// A new comment is appended at the end and only then is the entry's pointer set, so a failure in
// between leaves the entry without a comment rather than pointing at missing bytes.
TEST_F(CatalogTest, CommentIsAppendedForAnEntryWithoutOne) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  const std::string before = Bytes();
  std::int32_t pos = 0;
  // B.TXT (entry at 84) has no comment: the record goes to the end, then the pointer.
  ASSERT_TRUE(catalog.WriteComment(84, 0, 0, "0123456789", pos).ok());
  // SampleCatalog is 106 bytes, so the record goes to 107; nothing is dead since no comment was
  // replaced.
  EXPECT_EQ(pos, 107);
  EXPECT_EQ(catalog.deadCommentBytes(), 7);
  ByteBuilder record;
  record.I16(10).Raw("0123456789");
  EXPECT_EQ(Bytes().substr(0, 95), before.substr(0, 95));
  // B.TXT's entry starts at zero-based 83, so its comment pointer lies at 95 after the 12 name
  // bytes; the bytes before it are unchanged.
  EXPECT_EQ(Bytes().substr(95, 4), ByteBuilder().I32(107).bytes);
  EXPECT_EQ(Bytes().substr(before.size()), record.bytes);
  std::string text;
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(pos), text));
  EXPECT_EQ(text, "0123456789");
  ASSERT_TRUE(catalog.Reload().ok());
}

TEST_F(CatalogTest, ShorterCommentIsRewrittenInPlace) {
  // A.TXT's comment "hello" (5 characters at 100) becomes "abc".
  Put("T.QX7", SampleCatalog());
  // The third and fourth arguments give the current comment's position and length, so WriteComment
  // can decide between rewriting in place and appending.
  ASSERT_TRUE(Load().ok());
  const std::string before = Bytes();
  std::int32_t pos = 0;
  ASSERT_TRUE(catalog.WriteComment(68, 100, 5, "abc", pos).ok());
  EXPECT_EQ(pos, 100);
  // Shortening from 5 to 3 characters leaves 2 bytes of old text behind, counted as dead.
  EXPECT_EQ(catalog.deadCommentBytes(), 7 + 2);
  std::string expected = before;
  expected.replace(0, 10, Header(3, 4, 9).bytes);
  // Zero-based 99 is the one-based position 100: the new length and "abc" overwrite five bytes,
  // and "lo" of "hello" remains after them.
  expected.replace(99, 5, ByteBuilder().I16(3).Raw("abc").bytes);  // the tail "lo" stays
  EXPECT_EQ(Bytes(), expected);
  std::string text;
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(100), text));
  EXPECT_EQ(text, "abc");
  // The same length again: in place, nothing more is dead.
  ASSERT_TRUE(catalog.WriteComment(68, 100, 3, "XYZ", pos).ok());
  EXPECT_EQ(pos, 100);
  EXPECT_EQ(catalog.deadCommentBytes(), 9);
}

// Each case first gives B.TXT a 10-character comment at the end of the file, then edits it: four
// characters fit in place, fifteen go to a new record at the end.
TEST_F(CatalogTest, TenCharacterCommentEditedToFourOrFifteen) {
  struct Case {
    std::string newText;
    bool inPlace;
    int dead;
  };
  for (const Case& c : {Case{"abcd", true, 6}, Case{"fifteen chars..", false, 5}}) {
    SCOPED_TRACE(c.newText);
    Put("T.QX7", SampleCatalog());
    ASSERT_TRUE(Load().ok());
    std::int32_t first = 0;
    ASSERT_TRUE(catalog.WriteComment(84, 0, 0, "0123456789", first).ok());
    const std::size_t size = Bytes().size();
    std::int32_t pos = 0;
    ASSERT_TRUE(catalog.WriteComment(84, first, 10, c.newText, pos).ok());
    EXPECT_EQ(catalog.deadCommentBytes(), 7 + c.dead);
    // The dead-comment counter is the 32-bit field at zero-based offset 6 of the header, written
    // together with the in-memory value.
    EXPECT_EQ(Bytes().substr(6, 4), ByteBuilder().I32(7 + c.dead).bytes);
    std::vector<FileEntry> entries;
    ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(68, 2), entries));
    EXPECT_EQ(entries[1].commentPos, pos);
    std::string text;
    ASSERT_TRUE(test::ReadInto(catalog.ReadComment(pos), text));
    EXPECT_EQ(text, c.newText);
    if (c.inPlace) {
      EXPECT_EQ(pos, first);
      EXPECT_EQ(Bytes().size(), size);
    } else {
      // A longer text cannot fit the old record, so it is appended at the old end plus one and the
      // entry is pointed at it.
      EXPECT_EQ(pos, static_cast<std::int32_t>(size) + 1);
      ASSERT_TRUE(
          test::ReadInto(catalog.ReadComment(first), text));  // the old record is left alone
      EXPECT_EQ(text, "0123456789");
    }
  }
}

TEST_F(CatalogTest, DeletingADiskCountsItsCommentsAndEntries) {
  // Three entries with comments of 10, 20 and 5 characters.
  ByteBuilder b = Header(1);
  // One slot makes 29 bytes, so the list starts at 30, and its three entries end at 77. The
  // comments then sit at 78, at 78 + 2 + 10 = 90 and at 90 + 2 + 20 = 112.
  Slot(b, "OLD", 30, 3, 0);
  Entry(b, "A", 78);
  Entry(b, "B", 90);
  Entry(b, "C", 112);
  // Deleting a disk here follows the caller's steps: read each comment and count its length dead,
  // mark the slot deleted, then count its entries dead.
  b.I16(10).Raw(std::string(10, 'a')).I16(20).Raw(std::string(20, 'b')).I16(5).Raw("ccccc");
  Put("T.QX7", b.bytes);
  ASSERT_TRUE(Load().ok());
  const DiskRecord row = catalog.disks()[0];
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(row.listPos, row.fileCount), entries));
  for (const FileEntry& e : entries) {
    std::string text;
    ASSERT_TRUE(test::ReadInto(catalog.ReadComment(e.commentPos), text));
    ASSERT_TRUE(catalog.AddDeadCommentBytes(static_cast<std::int32_t>(text.size())).ok());
  }
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot(row.diskName), slot));
  ASSERT_TRUE(catalog.MarkSlotDeleted(*slot).ok());
  ASSERT_TRUE(catalog.AddDeadEntries(row.fileCount).ok());
  ASSERT_TRUE(catalog.Reload().ok());
  EXPECT_EQ(catalog.usedCount(), 0);
  EXPECT_EQ(catalog.deadEntries(), 3);
  // 10 + 20 + 5 = 35 dead comment bytes, and the slot's first 11 bytes now hold the deleted name.
  EXPECT_EQ(catalog.deadCommentBytes(), 35);
  EXPECT_EQ(Bytes().substr(10, 11), kDeleted);
}

// SetEntryCommentPos rewrites only an entry's pointer, which lets an entry take over a comment
// that already exists.
TEST_F(CatalogTest, EntryCommentPointerCanBeCarriedOver) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  ASSERT_TRUE(catalog.SetEntryCommentPos(84, 100).ok());
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(68, 2), entries));
  EXPECT_EQ(entries[1].commentPos, 100);
  const std::string before = Bytes();
  // Pointers that would damage the file are refused.
  EXPECT_FALSE(catalog.SetEntryCommentPos(84, 5000).ok());
  // 5000 is past the end and 12 lies in the slot table, both refused as targets; 40 is not the
  // position of any entry.
  EXPECT_FALSE(catalog.SetEntryCommentPos(84, 12).ok());
  EXPECT_FALSE(catalog.SetEntryCommentPos(40, 0).ok());
  EXPECT_EQ(Bytes(), before);
}

TEST_F(CatalogTest, CreateNeverReplacesAnExistingCatalogNorMakesTheScratchOne) {
  Put("T.QX7", SampleCatalog());
  // Create refuses an existing name and leaves the existing bytes alone; the message names the
  // file.
  const CatalogResult refused = CreateCatalog(home.path(), "T.QX7", 10);
  EXPECT_EQ(refused.status, CatalogStatus::kExists);
  EXPECT_NE(refused.message.find("T.QX7"), std::string::npos);
  EXPECT_EQ(Bytes(), SampleCatalog());

  // The scratch catalog's name, in any case, is no name for a catalog.
  for (const char* name : {"&&temp.QX7", "&&TEMP.QX7", "&&temp.qx7"}) {
    // The scratch name is refused in every mix of case, and no file is created.
    const CatalogResult scratch = CreateCatalog(home.path(), name, 2);
    EXPECT_EQ(scratch.status, CatalogStatus::kInvalidArgument) << name;
    EXPECT_EQ(scratch.message, "Cannot use the name " + std::string(name) +
                                   " for a database: it is the scratch file of a rebuild.");
    EXPECT_FALSE(std::filesystem::exists(home / name)) << name;
  }
}

TEST_F(CatalogTest, ScratchCatalogReplacesALeftoverButNeverWritesThroughALink) {
  Put("&&temp.QX7", SampleCatalog() + std::string(300, 'z'));
  Catalog scratch;
  // CreateScratch replaces a leftover scratch file of any size with the given bytes: an empty
  // two-slot catalog is 10 + 38 bytes.
  ASSERT_TRUE(scratch.CreateScratch(home.path(), EmptyCatalogBytes(2)).ok());
  EXPECT_EQ(Bytes("&&temp.QX7").size(), 10u + 38);
  EXPECT_EQ(scratch.capacity(), 2);
  EXPECT_EQ(scratch.usedCount(), 0);

  // Another program writing the scratch file holds it: it is left alone.
  Catalog second;
  // While the first scratch catalog is open it holds the file, so a second one gets kInUse and the
  // earlier 48 bytes stay.
  const CatalogResult busy = second.CreateScratch(home.path(), EmptyCatalogBytes(5));
  EXPECT_EQ(busy.status, CatalogStatus::kInUse);
  EXPECT_EQ(busy.message, " Database &&temp.QX7 is in use by another QuillBox; not changed.");
  EXPECT_EQ(Bytes("&&temp.QX7").size(), 10u + 38);
  scratch.Close();

  // A link under the scratch name goes; the file it points to stays as it was.
  Put("elsewhere", "not a catalog");
  std::filesystem::remove(home / "&&temp.QX7");
  std::filesystem::create_symlink(home / "elsewhere", home / "&&temp.QX7");
  // After the first is closed, a symbolic link under the scratch name is replaced by a plain file
  // instead of being followed.
  ASSERT_TRUE(second.CreateScratch(home.path(), EmptyCatalogBytes(1)).ok());
  EXPECT_EQ(Bytes("elsewhere"), "not a catalog");
  EXPECT_FALSE(std::filesystem::is_symlink(home / "&&temp.QX7"));
  EXPECT_EQ(Bytes("&&temp.QX7").size(), 10u + 19);
}

TEST_F(CatalogTest, CreateFailureIsReportedAndLeavesNoFile) {
  // A folder that does not exist and a size limit below the 200 bytes of ten slots both fail. The
  // limit reports EFBIG and leaves no partial file behind.
  const CatalogResult noFolder = CreateCatalog(home / "missing", "T.QX7", 10);
  EXPECT_EQ(noFolder.status, CatalogStatus::kCreateFailed);
  EXPECT_EQ(noFolder.message, " Unable to create database--probable disk full.");

  CatalogResult full;
  {
    test::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.active());
    full = CreateCatalog(home.path(), "T.QX7", 10);
  }
  EXPECT_EQ(full.status, CatalogStatus::kCreateFailed);
  EXPECT_EQ(full.error, EFBIG);
  EXPECT_FALSE(std::filesystem::exists(Path("T.QX7")));

  // Capacities outside 0 to 32767 do not fit the 16-bit field, and a name with a folder part is
  // refused.
  EXPECT_EQ(CreateCatalog(home.path(), "T.QX7", -1).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(CreateCatalog(home.path(), "T.QX7", 32768).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(CreateCatalog(home.path(), "../T.QX7", 1).status, CatalogStatus::kInvalidArgument);
  EXPECT_FALSE(std::filesystem::exists(Path("T.QX7")));
}

TEST_F(CatalogTest, MissingCatalogIsReportedAndTheOpenOneStays) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  // A failed Load leaves the catalog that was open as it was: same name and same table.
  const CatalogResult missing = Load("GONE.QX7");
  EXPECT_EQ(missing.status, CatalogStatus::kNotFound);
  EXPECT_NE(missing.message.find("GONE.QX7"), std::string::npos);
  EXPECT_TRUE(catalog.isOpen());
  EXPECT_EQ(catalog.name(), "T.QX7");
  EXPECT_EQ(catalog.usedCount(), 1);
}

TEST_F(CatalogTest, OldFormatCatalogIsReadWithShortSlotsAndNeverWritten) {
  // 17-byte slots: name, listPos, fileCount; data from position 45.
  ByteBuilder b = Header(2, 123, 456);
  // The old format has no free-space field, so slots are 17 bytes and data starts at 10 + 2 * 17 +
  // 1 = 45.
  b.Text("OLDDISK", 11).I32(45).I16(1);
  b.Text(kEmpty, 11).I32(0).I16(0);
  Entry(b, "OLD.TXT", 0);
  Put("OLD.QXK", b.bytes);
  // The false argument loads the file in the old slot layout.
  ASSERT_TRUE(catalog.Load(home.path(), "OLD.QXK", false).ok());
  EXPECT_FALSE(catalog.readFreeField());
  ASSERT_EQ(catalog.usedCount(), 1);
  EXPECT_EQ(catalog.disks()[0].freeText, "   ?");
  // Slot 2 is at 11 + 17 = 28 in this layout.
  EXPECT_EQ(catalog.SlotPosition(2), 28);
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(45, 1), entries));
  EXPECT_EQ(entries[0].fileName, "OLD.TXT     ");
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindFreeSlot(), slot));
  EXPECT_EQ(slot, 28);

  // An old-format catalog can be read, but every write returns kReadOnly and the file keeps every
  // byte.
  EXPECT_EQ(catalog.AppendFileEntry("X").status, CatalogStatus::kReadOnly);
  EXPECT_EQ(catalog.MarkSlotDeleted(11).status, CatalogStatus::kReadOnly);
  EXPECT_EQ(catalog.AddDeadEntries(1).status, CatalogStatus::kReadOnly);
  EXPECT_EQ(ReadAll(Path("OLD.QXK")), b.bytes);
}

TEST_F(CatalogTest, BadPositionsAreRefusedWithoutTouchingTheFile) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  const std::string before = Bytes();
  std::int32_t pos = 0;
  // 12 is not the start of a slot, and 11 + 3 * 19 = 68 is one past the last slot.
  EXPECT_EQ(catalog.WriteDiskSlot(12, "X", 0, 0, 0).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.WriteDiskSlot(11 + 3 * 19, "X", 0, 0, 0).status,
            CatalogStatus::kInvalidArgument);
  // A list of 3 entries at 68 would end past the 106-byte file; 20 lies inside the slot table; a
  // negative count is no count.
  EXPECT_EQ(catalog.WriteDiskSlot(11, "X", 68, 3, 0).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.WriteDiskSlot(11, "X", 20, 1, 0).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.WriteDiskSlot(11, "X", 68, -1, 0).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.MarkSlotDeleted(0).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(test::ReadStatus(catalog.ReadDiskSlot(-8)), CatalogStatus::kInvalidArgument);
  // 40 is not an entry, 100 is a comment rather than an entry, a stated old length of 50 does not
  // match the record's 5, and 40000 characters do not fit the length field.
  EXPECT_EQ(catalog.WriteComment(40, 0, 0, "x", pos).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.WriteComment(100, 0, 0, "x", pos).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.WriteComment(68, 100, 50, "x", pos).status, CatalogStatus::kInvalidArgument);
  EXPECT_EQ(catalog.WriteComment(68, 100, 5, std::string(40000, 'x'), pos).status,
            CatalogStatus::kInvalidArgument);
  // Read errors come back as kDamaged rather than kInvalidArgument, since they describe where the
  // file's pointers lead.
  EXPECT_EQ(test::ReadStatus(catalog.ReadFileList(68, 3)), CatalogStatus::kDamaged);
  EXPECT_EQ(test::ReadStatus(catalog.ReadFileList(12, 1)), CatalogStatus::kDamaged);
  EXPECT_EQ(test::ReadStatus(catalog.ReadFileList(68, -1)), CatalogStatus::kDamaged);
  // 104 lies inside the text "hello", and 20 inside the slot table.
  EXPECT_EQ(test::ReadStatus(catalog.ReadComment(104)), CatalogStatus::kDamaged);
  EXPECT_EQ(test::ReadStatus(catalog.ReadComment(20)), CatalogStatus::kDamaged);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(catalog.deadCommentBytes(), 7);
}

TEST_F(CatalogTest, NothingWorksOnAClosedCatalog) {
  EXPECT_FALSE(catalog.isOpen());
  // Without a successful Load every call reports kNotOpen, and FreePercent gives 0.
  EXPECT_EQ(test::ReadStatus(catalog.FindFreeSlot()), CatalogStatus::kNotOpen);
  EXPECT_EQ(catalog.AppendFileEntry("X").status, CatalogStatus::kNotOpen);
  EXPECT_EQ(test::ReadStatus(catalog.ReadFileList(1, 1)), CatalogStatus::kNotOpen);
  EXPECT_EQ(test::ReadStatus(catalog.ReadComment(1)), CatalogStatus::kNotOpen);
  EXPECT_EQ(catalog.Reload().status, CatalogStatus::kNotOpen);
  EXPECT_EQ(catalog.FreePercent(), 0);
}

TEST_F(CatalogTest, CatalogMovesWithItsOpenFile) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  // The moved-to catalog keeps the open file and its table, and can still write to it.
  Catalog moved = std::move(catalog);
  EXPECT_TRUE(moved.isOpen());
  EXPECT_EQ(moved.usedCount(), 1);
  ASSERT_TRUE(moved.AppendFileEntry("AFTER").ok());
  EXPECT_EQ(Bytes().size(), SampleCatalog().size() + 16);
}

TEST_F(CatalogTest, SlotTableIsRewrittenInOneWrite) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  std::vector<DiskSlot> slots;
  ASSERT_TRUE(test::ReadInto(catalog.ReadSlots(), slots));
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[1], (DiskSlot{"WORK1      ", 68, 2, 720}));
  // Swapping slots 1 and 2 in memory and writing the whole table moves WORK1 to position 11 after
  // the reload.
  std::swap(slots[0], slots[1]);
  ASSERT_TRUE(catalog.WriteAllSlots(slots).ok());
  ASSERT_TRUE(catalog.Reload().ok());
  EXPECT_EQ(catalog.SlotPosition(1), 11);
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot("WORK1"), slot));
  EXPECT_EQ(slot, 11);
  slots.pop_back();
  // The table must have exactly one slot per unit of capacity; two slots for a capacity of 3 are
  // refused.
  EXPECT_EQ(catalog.WriteAllSlots(slots).status, CatalogStatus::kInvalidArgument);
}

// ---- damaged catalogs ------------------------------------------------------

// Damage in the header or the slots is found by Load; damage inside the
// lists and comments (which Load does not read) before the first write.
enum class Found { kAtLoad, kBeforeWriting };

// One way to damage SampleCatalog, with the point at which it must be found.
struct Damage {
  const char* what;
  Found found;
  std::function<void(std::string&)> mutate;
};

// Writes a 16-bit little-endian value at a zero-based offset, the order ByteBuilder uses.
void SetI16(std::string& b, std::size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Writes a 32-bit little-endian value at a zero-based offset, one byte at a time.
void SetI32(std::string& b, std::size_t at, std::int64_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Offsets in SampleCatalog: slot 2 at 29 (listPos 40, count 44), entry A.TXT
// commentPos at 79, comment length at 99.
const Damage kDamages[] = {
    {"empty file", Found::kAtLoad, [](std::string& b) { b.clear(); }},
    {"shorter than the header", Found::kAtLoad, [](std::string& b) { b.resize(7); }},
    {"negative capacity", Found::kAtLoad, [](std::string& b) { SetI16(b, 0, -1); }},
    {"capacity beyond the file", Found::kAtLoad, [](std::string& b) { SetI16(b, 0, 30000); }},
    {"slot table cut short", Found::kAtLoad, [](std::string& b) { b.resize(50); }},
    {"negative file count", Found::kAtLoad, [](std::string& b) { SetI16(b, 44, -2); }},
    {"list past the end", Found::kAtLoad, [](std::string& b) { SetI32(b, 40, 2000000000); }},
    {"list running past the end", Found::kAtLoad, [](std::string& b) { SetI16(b, 44, 3); }},
    {"list inside the slot table", Found::kAtLoad, [](std::string& b) { SetI32(b, 40, 11); }},
    {"list at a negative position", Found::kAtLoad, [](std::string& b) { SetI32(b, 40, -100); }},
    {"file cut inside a list", Found::kAtLoad, [](std::string& b) { b.resize(90); }},
    {"comment past the end", Found::kBeforeWriting, [](std::string& b) { SetI32(b, 79, 1000); }},
    {"comment inside the slot table", Found::kBeforeWriting,
     [](std::string& b) { SetI32(b, 79, 30); }},
    {"comment length byte past the end", Found::kBeforeWriting,
     [](std::string& b) { SetI32(b, 79, 107); }},
    {"negative comment length", Found::kBeforeWriting, [](std::string& b) { SetI16(b, 99, -5); }},
    {"comment text past the end", Found::kBeforeWriting, [](std::string& b) { SetI16(b, 99, 6); }},
    {"file cut inside a comment", Found::kBeforeWriting,
     [](std::string& b) { b.resize(b.size() - 1); }},
};

// A damage report has status kDamaged, names the file and contains the word "damaged".
void ExpectDamaged(const CatalogResult& r, const std::string& name) {
  EXPECT_EQ(r.status, CatalogStatus::kDamaged) << r.message;
  EXPECT_NE(r.message.find(name), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("damaged"), std::string::npos) << r.message;
}
// Takes the Result by value because TakeError moves the error out of it.
template <typename T>
void ExpectDamaged(Result<T> read, const std::string& name) {
  ASSERT_FALSE(read.ok());
  ExpectDamaged(AsCatalogResult(read.TakeError()), name);
}

TEST_F(CatalogTest, DamagedCatalogsAreReportedNeverTrustedNeverWritten) {
  ASSERT_TRUE(CreateCatalog(home.path(), "GOOD.QX7", 5).ok());
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    // GOOD.QX7 is loaded again before each damage, so a failed Load of the damaged file can be
    // shown to keep the good catalog open.
    ASSERT_TRUE(Load("GOOD.QX7").ok());
    std::string bytes = SampleCatalog();
    d.mutate(bytes);
    Put("BAD.QX7", bytes);
    if (d.found == Found::kAtLoad) {
      ExpectDamaged(Load("BAD.QX7"), "BAD.QX7");
      // The catalog that was open stays open; the damaged file is not touched.
      EXPECT_EQ(catalog.name(), "GOOD.QX7");
      EXPECT_EQ(catalog.capacity(), 5);
      EXPECT_EQ(Bytes("BAD.QX7"), bytes);
      // A catalog that has never loaded stays closed after the damaged Load, so a write reports
      // kNotOpen rather than touching the file.
      Catalog fresh;
      ExpectDamaged(fresh.Load(home.path(), "BAD.QX7"), "BAD.QX7");
      EXPECT_FALSE(fresh.isOpen());
      EXPECT_EQ(fresh.AppendFileEntry("X").status, CatalogStatus::kNotOpen);
      EXPECT_EQ(Bytes("BAD.QX7"), bytes);
      continue;
    }
    // The disks show; reading the damaged comment and every write are refused,
    // also after a reload, and the file stays as it was.
    ASSERT_TRUE(Load("BAD.QX7").ok());
    ASSERT_EQ(catalog.usedCount(), 1);
    std::vector<FileEntry> entries;
    ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(68, 2), entries));
    ExpectDamaged(catalog.ReadComment(entries[0].commentPos), "BAD.QX7");
    std::int32_t pos = 0;
    ExpectDamaged(catalog.AppendFileEntry("X"), "BAD.QX7");
    ExpectDamaged(catalog.WriteDiskSlot(11, "NEW", 68, 2, 1), "BAD.QX7");
    ExpectDamaged(catalog.WriteComment(84, 0, 0, "note", pos), "BAD.QX7");
    ExpectDamaged(catalog.SetEntryCommentPos(84, 0), "BAD.QX7");
    ExpectDamaged(catalog.AddDeadEntries(1), "BAD.QX7");
    ExpectDamaged(catalog.MarkSlotDeleted(30), "BAD.QX7");
    std::vector<DiskSlot> slots;
    ASSERT_TRUE(test::ReadInto(catalog.ReadSlots(), slots));
    ExpectDamaged(catalog.WriteAllSlots(slots), "BAD.QX7");
    ASSERT_TRUE(catalog.Reload().ok());
    ExpectDamaged(catalog.AppendFileEntry("X"), "BAD.QX7");
    EXPECT_EQ(Bytes("BAD.QX7"), bytes);
  }
}

// A change through one of two records that share bytes would break the
// other; one record named twice is no harm.
TEST_F(CatalogTest, RecordsSharingBytesAreDamageUnlessTheyAreOneRecord) {
  // Each case builds a SampleCatalog variant: a second disk can be put into slot 1, and B.TXT can
  // be pointed at a chosen comment position.
  struct Case {
    const char* what;
    std::int32_t secondListPos;  // a second disk in slot 1 (0: none)
    std::int16_t secondCount;
    std::int32_t secondCommentPos;  // B.TXT's comment
    bool damaged;
  } cases[] = {
      {"second list inside the first", 84, 1, 0, true},
      {"a comment inside a list", 0, 0, 98, true},  // the high half of 98 read as length 0
      {"two entries with one comment", 0, 0, 100, false},
      {"two disks with one list", 68, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteBuilder b = Header(3, 4, 7);
    if (c.secondListPos != 0) {
      Slot(b, "WORK2", c.secondListPos, c.secondCount, 10);
    } else {
      Slot(b, kEmpty, 0, 0, -1);
    }
    Slot(b, "WORK1", 68, 2, 720);
    Slot(b, kDeleted, 999999, 77, 5);
    Entry(b, "A.TXT", 100);
    Entry(b, "B.TXT", c.secondCommentPos);
    b.I16(5).Raw("hello");
    Put("T.QX7", b.bytes);
    ASSERT_TRUE(Load().ok());
    const CatalogResult append = catalog.AppendFileEntry("X");
    if (c.damaged) {
      ExpectDamaged(append, "T.QX7");
      EXPECT_NE(append.message.find("share"), std::string::npos) << append.message;
      EXPECT_EQ(Bytes(), b.bytes);
      // Compress writes every record apart: the catalog is writable again.
      const RebuildResult rebuilt = RebuildCatalog(catalog, 3);
      // After Compress rewrites every record to its own bytes the same append succeeds.
      ASSERT_TRUE(rebuilt.ok()) << rebuilt.detail.message;
      EXPECT_TRUE(catalog.AppendFileEntry("X").ok());
    } else {
      EXPECT_TRUE(append.ok()) << append.message;
    }
  }
}

TEST_F(CatalogTest, PointersOfFreeSlotsAndNegativeCommentsAreNotDamage) {
  std::string bytes = SampleCatalog();
  // Slot 1 is free, so its list position at zero-based 21 and its count at 25 are never checked;
  // B.TXT's pointer at 95 is set to -1.
  SetI32(bytes, 10 + 11, 77777);  // the empty slot's list position
  SetI16(bytes, 10 + 15, -3);     // and count: free slots are never read
  SetI32(bytes, 95, -1);          // a negative commentPos means no comment
  Put("T.QX7", bytes);
  ASSERT_TRUE(Load().ok());
  std::string text = "x";
  // A negative position reads as no comment, just as 0 does, and clears the text passed in.
  ASSERT_TRUE(test::ReadInto(catalog.ReadComment(-1), text));
  EXPECT_EQ(text, "");
}

// ---- write failures --------------------------------------------------------

TEST_F(CatalogTest, FailedWritesAreReportedAndTheFileKeepsItsLastState) {
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  const std::string before = Bytes();
  CatalogResult appendFull, appendTorn, commentFull, counter, slot;
  std::int32_t pos = 0;
  {
    // Room for half an entry: the write tears after 8 bytes.
    test::FileSizeLimit limit(before.size() + 8);
    // The limit only blocks growth, so the append tears and the comment record cannot be appended.
    ASSERT_TRUE(limit.active());
    appendTorn = catalog.AppendFileEntry("NEW.TXT");
    commentFull = catalog.WriteComment(84, 0, 0, "a comment", pos);
    // Writes inside the file still work.
    counter = catalog.AddDeadEntries(1);
    // This slot write and the counter change stay inside the file, so both succeed under the
    // limit.
    slot = catalog.WriteDiskSlot(11, "WORK2", 68, 2, 1);
  }
  EXPECT_EQ(appendTorn.status, CatalogStatus::kWriteFailed);
  EXPECT_EQ(appendTorn.error, EFBIG);
  EXPECT_NE(appendTorn.message.find("T.QX7"), std::string::npos);
  EXPECT_NE(appendTorn.message.find("disk full"), std::string::npos) << appendTorn.message;
  EXPECT_EQ(commentFull.status, CatalogStatus::kWriteFailed);
  EXPECT_TRUE(counter.ok());
  EXPECT_TRUE(slot.ok());

  // Nothing torn was left at the end and B.TXT still has no comment.
  const std::string after = Bytes();
  // The torn bytes are gone, so the size matches the file before the limit.
  ASSERT_EQ(after.size(), before.size());
  std::vector<FileEntry> entries;
  ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(68, 2), entries));
  EXPECT_EQ(entries[1].commentPos, 0);
  // Everything from the first entry on is unchanged; only the header counter and slot 1 differ.
  EXPECT_EQ(after.substr(10 + 57), before.substr(10 + 57));
  ASSERT_TRUE(catalog.Reload().ok());
  EXPECT_EQ(catalog.usedCount(), 2);
  // Slot 1 now holds WORK2, and the counter is the old 4 plus 1.
  EXPECT_EQ(catalog.deadEntries(), 5);
}

TEST_F(CatalogTest, InterruptedListLeavesTheSlotAsItWas) {
  // A disk read again: entries first, the slot last. When the entries
  // cannot all be written the caller stops before the slot.
  Put("T.QX7", SampleCatalog());
  ASSERT_TRUE(Load().ok());
  const std::string before = Bytes();
  std::int32_t listPos = 0;
  ASSERT_TRUE(test::ReadInto(catalog.EndPosition(), listPos));
  CatalogResult third;
  {
    // Room for two 16-byte entries and 5 bytes more, so the third append must fail and its partial
    // bytes be removed.
    test::FileSizeLimit limit(before.size() + 2 * 16 + 5);
    ASSERT_TRUE(limit.active());
    ASSERT_TRUE(catalog.AppendFileEntry("ONE").ok());
    ASSERT_TRUE(catalog.AppendFileEntry("TWO").ok());
    third = catalog.AppendFileEntry("THREE");
  }
  EXPECT_EQ(third.status, CatalogStatus::kWriteFailed);
  // The two entries that fit stay at the end; the caller never wrote a slot for them, so they
  // point nowhere.
  EXPECT_EQ(Bytes().size(), before.size() + 32);
  EXPECT_EQ(Bytes().substr(0, before.size()), before);
  ASSERT_TRUE(catalog.Reload().ok());
  // The disk still has its old list at 68 with 2 files, since the slot was never rewritten.
  EXPECT_EQ(catalog.disks()[0].listPos, 68);
  EXPECT_EQ(catalog.disks()[0].fileCount, 2);
}

}  // namespace
}  // namespace qb
