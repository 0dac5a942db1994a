/*
 * Checks the slot sort at three levels. SlotSortKey builds a 24-byte key for a slot, and SortSlots
 * orders a vector of DiskSlot by comparing those keys as raw bytes. SortCatalogSlots sorts the
 * slot table of a loaded catalog and writes it back to the file. The helpers build slots in memory
 * (Disk, EmptySlot, DeletedSlot) or whole catalog files (ByteBuilder), and Names trims trailing
 * blanks so an order reads as a plain list. The file cases check that only the slot table's bytes
 * change and that each disk still points at its own list.
 */
#include "catalog/slot_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_images.h"
#include "catalog_test_support.h"
#include "support/catalog_reads.h"

namespace qb {
namespace {

using namespace qb::test;

// Builds a slot with an 11-character name, as the keys below hold it, and a file count of 0; freeK
// is narrowed to int16, so the values given here must stay within that range.
DiskSlot Disk(const std::string& name, int freeK, std::int32_t listPos = 0) {
  return {FixedText(name, 11), listPos, 0, static_cast<std::int16_t>(freeK)};
}
DiskSlot EmptySlot() { return DiskSlot{}; }
DiskSlot DeletedSlot(std::int32_t listPos) {
  return {std::string(kDeletedSlotName), listPos, 1, 7};
}

// Trims trailing blanks from each name; an all-blank name gives npos + 1 == 0, so it becomes an
// empty string.
std::vector<std::string> Names(const std::vector<DiskSlot>& slots) {
  std::vector<std::string> names;
  for (const DiskSlot& s : slots)
    names.push_back(s.diskName.substr(0, s.diskName.find_last_not_of(' ') + 1));
  return names;
}

// Name key for the slot below: 11 name bytes, listPos 0x01020304 as its little-endian bytes 04 03
// 02 01, the count 0x0506 as 06 05, the free text " 720", then 3 blanks, which makes 11 + 4 + 2 +
// 4 + 3 = 24. The free-space key puts the same free text first.
TEST(SlotSortTest, KeysHoldTheFieldsInTheirOrderPaddedToTwentyFour) {
  const DiskSlot slot{"WORK1      ", 0x01020304, 0x0506, 720};
  const auto byName = SlotSortKey(slot, SlotOrder::kByDiskName);
  EXPECT_EQ(std::string(byName.begin(), byName.end()),
            std::string("WORK1      \x04\x03\x02\x01\x06\x05 720   ", 24));
  const auto byFree = SlotSortKey(slot, SlotOrder::kByFreeSpace);
  EXPECT_EQ(std::string(byFree.begin(), byFree.end()),
            std::string(" 720WORK1      \x04\x03\x02\x01\x06\x05   ", 24));
}

// Names compare as unsigned bytes, not as letters: '2' (0x32) < '?' (0x3F) < 'B' (0x42), and every
// small letter follows every capital.
TEST(SlotSortTest, ByDiskNamesComparesBytes) {
  struct Case {
    const char* what;
    std::vector<DiskSlot> slots;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"empty slot between digits and capitals",
       {Disk("B1", 5), Disk("2A", 5), EmptySlot()},
       {"2A", "???????????", "B1"}},
      {"deleted slots after the capitals, small letters before them",
       {DeletedSlot(1), Disk("ZED", 1), Disk("abc", 1), Disk("A", 1)},
       {"A", "ZED", "abc", "nullnullnul"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DiskSlot> slots = c.slots;
    SortSlots(slots, SlotOrder::kByDiskName);
    EXPECT_EQ(Names(slots), c.order);
  }
}

// The two deleted slots have equal names, so their listPos bytes, which come next in the key,
// decide the order.
TEST(SlotSortTest, EqualNamesFollowTheLittleEndianBytesOfTheListPosition) {
  // 256 is 00 01 00 00 and 1 is 01 00 00 00: 256 comes first.
  std::vector<DiskSlot> slots = {DeletedSlot(1), DeletedSlot(256)};
  SortSlots(slots, SlotOrder::kByDiskName);
  EXPECT_EQ(slots[0].listPos, 256);
  EXPECT_EQ(slots[1].listPos, 1);
}

// The free text is right-aligned in four characters, so shorter numbers have more leading blanks
// and sort first: "   0" < "   5" < "   ?" < "  12" < " 100" < " 999" < "1000". B12 and D12 have
// the same text, and their names decide.
TEST(SlotSortTest, ByFreeSpaceGroupsByTextLength) {
  std::vector<DiskSlot> slots = {Disk("D12", 12),   Disk("D5", 5),       Disk("DQ", -1),
                                 Disk("D999", 999), Disk("D1000", 1000), EmptySlot(),
                                 Disk("B12", 12),   Disk("D0", 0),       Disk("D100", 100)};
  SortSlots(slots, SlotOrder::kByFreeSpace);
  EXPECT_EQ(Names(slots), (std::vector<std::string>{"D0", "D5", "???????????", "DQ", "B12", "D12",
                                                    "D100", "D999", "D1000"}));
}

// Each case writes three one-file disks and an empty slot, sorts them, and reads the table back
// through the catalog and the raw file.
TEST(SlotSortTest, ThePartsExamplesOnACatalogFile) {
  struct Case {
    const char* what;
    SlotOrder order;
    std::vector<std::string> names;  // written into slots 1..4 (4 = empty)
    std::vector<int> freeK;
    std::vector<std::string> sorted;  // the disk table afterwards
  };
  const Case cases[] = {
      {"by free space 5, 12, unknown",
       SlotOrder::kByFreeSpace,
       {"TWELVE", "FIVE", "UNKNOWN"},
       {12, 5, -1},
       {"FIVE", "UNKNOWN", "TWELVE"}},
      {"by names B1, 2A", SlotOrder::kByDiskName, {"B1", "2A", "C"}, {1, 2, 3}, {"2A", "B1", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder home;
    // Three disks of one file each (entries at 87, 103, 119) and an empty slot.
    ByteBuilder b = CatalogHeader(4, 1, 2);
    for (std::size_t k = 0; k < 3; ++k)
      SlotBytes(b, c.names[k], 87 + 16 * static_cast<int>(k), 1, c.freeK[k]);
    EmptySlots(b, 1);
    for (std::size_t k = 0; k < 3; ++k) EntryBytes(b, c.names[k] + ".TXT", 0);
    WriteAll(home / "S.QX7", b.bytes);
    const std::string before = b.bytes;

    Catalog catalog;
    ASSERT_TRUE(catalog.Load(home.path(), "S.QX7").ok());
    ASSERT_TRUE(SortCatalogSlots(catalog, c.order).ok());
    std::vector<std::string> table;
    for (const DiskRecord& d : catalog.disks()) {
      table.push_back(d.diskName.substr(0, d.diskName.find_last_not_of(' ') + 1));
      // Every disk keeps its own list.
      std::vector<FileEntry> entries;
      ASSERT_TRUE(test::ReadInto(catalog.ReadFileList(d.listPos, d.fileCount), entries));
      // Each list was written under its own disk's name, so a matching first file name shows that
      // listPos moved along with its slot.
      EXPECT_EQ(entries[0].fileName, FixedText(table.back() + ".TXT", 12));
    }
    EXPECT_EQ(table, c.sorted);
    const std::string after = ReadAll(home / "S.QX7");
    // Only the slot table changed; the empty slot sorts between digits and letters.
    EXPECT_EQ(after.substr(0, 10), before.substr(0, 10));
    // The 10-byte header and the four 19-byte slots take 76 bytes; nothing past them may change.
    EXPECT_EQ(after.substr(10 + 76), before.substr(10 + 76));
    std::vector<DiskSlot> slots;
    ASSERT_TRUE(test::ReadInto(catalog.ReadSlots(), slots));
    if (c.order == SlotOrder::kByDiskName) {
      // By name the order is "2A", the empty slot, "B1", "C", so the second slot is the free one.
      EXPECT_TRUE(slots[1].IsFree());
    }
  }
}

// BIG's free figure 23456 and the deleted slot's listPos 500 and count 9 must come back byte for
// byte, even though the free figure is shown with only four digits.
TEST(SlotSortTest, SortWritesSlotsBackWhole) {
  // Five-digit free space keeps its digits; the deleted slot keeps its old fields.
  TempFolder home;
  ByteBuilder b = CatalogHeader(3);
  SlotBytes(b, "BIG", 68, 0, 23456);
  SlotBytes(b, kDeletedName, 500, 9, 44);
  SlotBytes(b, "ALPHA", 68, 0, 3);
  WriteAll(home / "S.QX7", b.bytes);
  Catalog catalog;
  ASSERT_TRUE(catalog.Load(home.path(), "S.QX7").ok());
  ASSERT_TRUE(SortCatalogSlots(catalog, SlotOrder::kByDiskName).ok());
  ByteBuilder expected = CatalogHeader(3);
  SlotBytes(expected, "ALPHA", 68, 0, 3);
  SlotBytes(expected, "BIG", 68, 0, 23456);
  SlotBytes(expected, kDeletedName, 500, 9, 44);
  EXPECT_EQ(ReadAll(home / "S.QX7"), expected.bytes);
}

// A catalog loaded with the last argument false is read-only: the sort reports kReadOnly and the
// file stays as it was.
TEST(SlotSortTest, AnOldCatalogOpenForReadingIsNotSorted) {
  TempFolder home;
  ByteBuilder b = CatalogHeader(2);
  OldSlotBytes(b, "B", 0, 0);
  OldSlotBytes(b, "A", 0, 0);
  WriteAll(home / "O.QXK", b.bytes);
  Catalog catalog;
  ASSERT_TRUE(catalog.Load(home.path(), "O.QXK", false).ok());
  EXPECT_EQ(SortCatalogSlots(catalog, SlotOrder::kByDiskName).status, CatalogStatus::kReadOnly);
  EXPECT_EQ(ReadAll(home / "O.QXK"), b.bytes);
}

}  // namespace
}  // namespace qb
