// Add/Update Disk(s) at the edges: free space rounding and overflow, more
// entries than a slot counts, a catalog that cannot be written, and the
// silent re-read of Delete File(s).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_test_support.h"
#include "disk_session.h"
#include "reading/archive_fixtures.h"

namespace qb::test {
namespace {

using Names = std::vector<std::string>;

const DiskContents kWork1{
    "WORK1", {{"B.TXT", "bravo\r\n"}, {"A.TXT", "alpha\r\n"}, {"SUB/C.TXT", "charlie\r\n"}}};

class LimitsTest : public DiskSessionTest {};

TEST_F(LimitsTest, FreeSpaceIsRoundedHalvesToEven) {
  // A 1.44M image of 512-byte clusters, filled to leave exactly `free` bytes.
  constexpr long kEmptyFree = 1457664;
  struct Case {
    long free;
    int freeK;
  };
  const Case cases[] = {{512, 0}, {1536, 2}, {2560, 2}, {3584, 4}, {362496, 354}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    const std::string label = "FREE" + std::to_string(++n);
    const std::string disk = temp / (label + ".img");
    const std::string fill =
        temp.Write("fill" + label, std::string(static_cast<std::size_t>(kEmptyFree - c.free), 'f'));
    ASSERT_EQ(
        Sh(disk, "mformat -C -f 1440 -c 1 -v " + label + " -i \"$IMG\" ::; mcopy -i \"$IMG\" " +
                     fattest::Quote(fill) + " ::FILL.BIN"),
        0);
    dos.MapDrive('A', disk);
    ASSERT_EQ(dos.DriveFreeSpace("A"), c.free);
    Command("\r\x1b");
    EXPECT_EQ(SlotOf(label).freeK, c.freeK);
  }
}

TEST_F(LimitsTest, FreeSpaceBeyond32767KIsUnknown) {
  const std::string disk = temp / "big.img";
  ASSERT_EQ(fattest::Sh("mkfs.fat -C -n BIG " + fattest::Quote(disk) + " 40960 >/dev/null"), 0);
  dos.MapDrive('A', disk);
  ASSERT_GT(dos.DriveFreeSpace("A"), 32767L * 1024);
  Command("\r\x1b");
  EXPECT_EQ(SlotOf("BIG").freeK, -1);
  ASSERT_EQ(session.catalog.usedCount(), 1);
  EXPECT_EQ(session.catalog.disks()[0].freeText, "   ?");
}

TEST_F(LimitsTest, MoreThan32767EntriesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    int members;  // the archive's own entry comes on top
    bool refused;
  };
  session.settings.zipFilenames = -1;
  for (const Case c : {Case{32767, true}, Case{32766, false}}) {
    SCOPED_TRACE(c.members);
    std::string zip;
    for (int k = 1; k <= c.members; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "M%05d.TXT", k);
      zip += ZipLocalHeader(name, 1) + "x";
    }
    MakeDisk(DriveKind::kFolder, "big" + std::to_string(c.members), {"BIG", {{"BIG.ZIP", zip}}});
    const std::string before = CatalogBytes();
    const int bells = term.bells();
    Command(c.refused ? "\r" : "\r\x1b");
    if (c.refused) {
      EXPECT_EQ(session.messageLine,
                "Disk BIG holds more than 32767 files; not added to database.");
      EXPECT_EQ(term.bells() - bells, 1);
      EXPECT_EQ(CatalogBytes(), before);
    } else {
      const Names list = ListOf("BIG");
      ASSERT_EQ(list.size(), 32767u);
      EXPECT_EQ(list.front(), "BIG.ZIP");
      EXPECT_EQ(list.back(), "M32766.TXT");
      EXPECT_EQ(MessageBoxText(), "Disk BIG added to database O.K.");
    }
  }
}

TEST_F(LimitsTest, CatalogThatCannotBeWrittenKeepsTheOldList) {
  MakeDisk(DriveKind::kFat, "work1.img", kWork1);
  {
    // No room for the three entries of a new diskette.
    FileSizeLimit limit(CatalogBytes().size() + 20);
    ASSERT_TRUE(limit.active());
    const std::string before = CatalogBytes();
    Command("\r");
    EXPECT_EQ(
        session.messageLine,
        "Unable to write to database TEST.QX7 (disk full).  Disk WORK1 not added to database.");
    EXPECT_EQ(term.bells(), 1);
    EXPECT_EQ(CatalogBytes(), before);
  }
  Command("\r\x1b");
  ASSERT_EQ(ListOf("WORK1"), (Names{"A.TXT", "B.TXT", "C.TXT"}));
  {
    FileSizeLimit limit(CatalogBytes().size() + 20);
    const std::string before = CatalogBytes();
    Command("\ry\r");
    EXPECT_EQ(
        session.messageLine,
        "Unable to write to database TEST.QX7 (disk full).  Disk WORK1 not updated in database.");
    // The dead-entry counter went up and back down: the file is as it was.
    EXPECT_EQ(CatalogBytes(), before);
    ASSERT_TRUE(session.catalog.Reload().ok());
    EXPECT_EQ(session.catalog.deadEntries(), 0);
    EXPECT_EQ(ListOf("WORK1"), (Names{"A.TXT", "B.TXT", "C.TXT"}));
  }
}

TEST_F(LimitsTest, SilentRereadAsksNothingAndDoesNotReload) {
  const std::string disk = MakeDisk(DriveKind::kFat, "work1.img", kWork1);
  Command("\r\x1b");
  ASSERT_EQ(session.catalog.totalFiles(), 3);
  ASSERT_EQ(Sh(disk, "mdel -i \"$IMG\" ::B.TXT"), 0);
  session.silentReread = true;
  // No keys: a question would run out of them.
  EXPECT_EQ(ReadDiskIntoCatalog(session, "WORK1      ", ""), DiskReadOutcome::kWritten);
  EXPECT_EQ(MessageBoxText(), "Disk WORK1 updated in database O.K.");
  EXPECT_EQ(ListOf("WORK1"), (Names{"A.TXT", "C.TXT"}));
  EXPECT_EQ(session.catalog.totalFiles(), 3);  // the caller reloads when it is done

  // The command itself reads one diskette and returns.
  const int redrawsBefore = redraws;
  ASSERT_EQ(Sh(disk, "mdel -i \"$IMG\" ::A.TXT"), 0);
  Command("\r");
  EXPECT_EQ(ListOf("WORK1"), (Names{"C.TXT"}));
  EXPECT_EQ(redraws, redrawsBefore);
}

}  // namespace
}  // namespace qb::test
