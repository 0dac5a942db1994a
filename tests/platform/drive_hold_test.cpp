// A held drive: one opened volume serves every call until the release, so a
// diskette swapped meanwhile (another image renamed over the path) is seen
// only after it, and the identity read after the release tells the swap.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dos_services.h"
#include "platform/fat_test_support.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using fattest::Quote;
using fattest::Sh;

std::string Label(DosServices& dos) {
  std::string label(11, ' ');
  int length = 0;
  if (dos.ReadVolumeLabel("A", label, length) != 0) return "?";
  return label.substr(0, static_cast<std::size_t>(length));
}

TEST(DriveHoldTest, AHeldDriveReadsTheVolumeOpenedAtTheHold) {
  TempFolder temp;
  const std::string first = temp / "first.img";
  const std::string second = temp / "second.img";
  ASSERT_EQ(Sh("mkfs.fat -C -n FIRST " + Quote(first) + " 720 >/dev/null"), 0);
  ASSERT_EQ(Sh("mkfs.fat -C -n SECOND " + Quote(second) + " 720 >/dev/null"), 0);
  const std::string drive = temp / "drive.img";
  ASSERT_EQ(Sh("cp " + Quote(first) + " " + Quote(drive)), 0);

  DosServices dos;
  dos.MapDrive('A', drive);
  VolumeIdentity before;
  {
    const Result<DriveHold> hold = dos.HoldDrive("A");
    ASSERT_TRUE(hold.ok());
    ASSERT_EQ(dos.IdentifyVolume("A", before), 0);
    EXPECT_EQ(Label(dos), "FIRST");
    // Swapped while held: the held volume is still read.
    ASSERT_EQ(std::rename(second.c_str(), drive.c_str()), 0);
    EXPECT_EQ(Label(dos), "FIRST");
    {
      const Result<DriveHold> again = dos.HoldDrive("A");
      EXPECT_TRUE(again.ok());  // holding again keeps the held volume
      EXPECT_EQ(Label(dos), "FIRST");
    }
    // The second hold held nothing of its own: its end leaves the first.
    EXPECT_EQ(Label(dos), "FIRST");
  }
  // Afresh once the hold ended: the swap shows in the label and the identity.
  EXPECT_EQ(Label(dos), "SECOND");
  VolumeIdentity after;
  ASSERT_EQ(dos.IdentifyVolume("A", after), 0);
  EXPECT_NE(after, before);

  // Mapping the drive anew ends a hold too.
  {
    const Result<DriveHold> hold = dos.HoldDrive("A");
    ASSERT_TRUE(hold.ok());
    dos.MapDrive('A', first);
    EXPECT_EQ(Label(dos), "FIRST");
  }
  // A drive that cannot be read cannot be held.
  dos.MapDrive('A', temp / "missing.img");
  EXPECT_FALSE(dos.HoldDrive("A").ok());
}

// A hold ended by a new mapping is over: its end (or a move onto it) must
// not end the hold taken after it.
TEST(DriveHoldTest, AnOldHoldLeavesALaterOneAlone) {
  TempFolder temp;
  const std::string drive = temp / "drive.img";
  const std::string other = temp / "other.img";
  ASSERT_EQ(Sh("mkfs.fat -C -n FIRST " + Quote(drive) + " 720 >/dev/null"), 0);
  ASSERT_EQ(Sh("mkfs.fat -C -n OTHER " + Quote(other) + " 720 >/dev/null"), 0);
  DosServices dos;
  dos.MapDrive('A', drive);
  Result<DriveHold> old = dos.HoldDrive("A");
  ASSERT_TRUE(old.ok());
  dos.MapDrive('A', drive);
  Result<DriveHold> later = dos.HoldDrive("A");
  ASSERT_TRUE(later.ok());
  old->Release();
  ASSERT_EQ(std::rename(other.c_str(), drive.c_str()), 0);
  EXPECT_EQ(Label(dos), "FIRST");
  // A hold moved to another owner holds the drive until that one ends it.
  *old = std::move(*later);
  EXPECT_EQ(Label(dos), "FIRST");
  old->Release();
  EXPECT_EQ(Label(dos), "OTHER");
}

}  // namespace
}  // namespace qb
