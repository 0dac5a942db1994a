// Label Disk on FAT images checked with the FAT tools and on host folders.
#include "scan/label_disk.h"

#include <gtest/gtest.h>

#include <string>

#include "disk_session.h"

namespace qb::test {
namespace {

const std::string kDiskPrompt =
    " Place a disk in Drive A:; press Return when ready or Esc to quit.";
const std::string kNewLabelPrompt =
    "Please enter new diskette label (or Esc to quit this function) ══►";
const std::string kNoLabel = " This disk has no internal label.  Please enter it here ══►";

class LabelDiskBase : public DiskSessionTest {
 protected:
  // The prompt while the dialog waits, without the field's fill.
  std::string Prompt() const {
    std::string text = ScreenText(console.screen(), 24, 2, 79);
    text.erase(text.find_last_not_of(" ░") + 1);
    return text;
  }
  // The label of the diskette in drive A: as the drive services read it.
  std::string DriveLabel() {
    std::string label(11, ' ');
    int length = 0;
    if (dos.ReadVolumeLabel("A:\\", label, length) != 0) return "";
    return TrimRight(label.substr(0, static_cast<std::size_t>(length)));
  }
};

class LabelDiskTest : public LabelDiskBase, public ::testing::WithParamInterface<DriveKind> {};

TEST_P(LabelDiskTest, ThreeCharacterLabelDoesNotRenameTheCatalogedDisk) {
  const std::string disk = MakeDisk(GetParam(), "old", {"OLD", {{"A.TXT", "a"}}});
  term.Type("\r\x1b");
  AddUpdateDisks(session);
  ASSERT_EQ(session.catalog.usedCount(), 1);
  const std::string catalog = CatalogBytes();

  term.Then([&] { EXPECT_EQ(Prompt(), kDiskPrompt); });
  term.Type("\r");
  term.Then([&] {
    EXPECT_EQ(MessageBoxText(), "This disk is labelled: OLD");
    EXPECT_EQ(Prompt(), kNewLabelPrompt);
  });
  term.Type("new\r");
  term.Then([&] {
    EXPECT_EQ(MessageBoxText(), "Data disk labeled NEW O.K.");
    EXPECT_EQ(Prompt(), kDiskPrompt);
    // Cleared at each diskette prompt; the box still shows the last outcome.
    EXPECT_EQ(session.messageLine, "");
  });
  term.Type("\x1b");
  LabelDisk(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(term.bells(), 0);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(DriveLabel(), "NEW");
  if (GetParam() == DriveKind::kFat) {
    EXPECT_EQ(fattest::MtoolsLabel(disk), "NEW");
    EXPECT_TRUE(fattest::FsckClean(disk));
  }
  // The catalog still knows the diskette as OLD, byte for byte.
  EXPECT_EQ(CatalogBytes(), catalog);
  EXPECT_EQ(session.catalog.disks()[0].diskName, "OLD        ");
}

TEST_P(LabelDiskTest, UnlabelledDisketteGetsOneAndTheNextIsAsked) {
  MakeDisk(GetParam(), "first", {"", {{"A.TXT", "a"}}});
  const std::string second = MakeDisk(GetParam(), "second", {"HAS ONE", {}});
  dos.MapDrive('A', temp / "first");
  term.Type("\r");
  term.Then([&] { EXPECT_EQ(Prompt(), kNoLabel); });
  term.Type("my disk\r");
  term.Then([&] {
    EXPECT_EQ(MessageBoxText(), "Data disk labeled MY DISK O.K.");
    EXPECT_EQ(DriveLabel(), "MY DISK");
    dos.MapDrive('A', second);
  });
  term.Type("\r");
  term.Then([&] { EXPECT_EQ(MessageBoxText(), "This disk is labelled: HAS ONE"); });
  term.Type("\x1b");  // at the label question: the command ends
  LabelDisk(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "Disk label function cancelled.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(DriveLabel(), "HAS ONE");
  EXPECT_EQ(session.catalog.usedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drives, LabelDiskTest,
                         ::testing::Values(DriveKind::kFat, DriveKind::kFolder), KindName);

TEST_F(LabelDiskBase, EndsOnAnUnreadableDrive) {
  dos.MapDrive('A', temp / "no-such-diskette");
  term.Type("\r");
  term.Then(
      [&] { EXPECT_EQ(Prompt(), " Unable to access disk in A:; press Return to continue."); });
  term.Type("\r");
  LabelDisk(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine,
            " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_EQ(term.bells(), 1);
}

}  // namespace
}  // namespace qb::test
