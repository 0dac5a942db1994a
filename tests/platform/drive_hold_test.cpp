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
  ASSERT_EQ(dos.HoldDrive("A"), 0);
  ASSERT_EQ(dos.IdentifyVolume("A", before), 0);
  EXPECT_EQ(Label(dos), "FIRST");
  // Swapped while held: the held volume is still read.
  ASSERT_EQ(std::rename(second.c_str(), drive.c_str()), 0);
  EXPECT_EQ(Label(dos), "FIRST");
  EXPECT_EQ(dos.HoldDrive("A"), 0);  // holding again keeps the held volume
  EXPECT_EQ(Label(dos), "FIRST");
  dos.ReleaseDrive();
  // Afresh after the release: the swap shows in the label and the identity.
  EXPECT_EQ(Label(dos), "SECOND");
  VolumeIdentity after;
  ASSERT_EQ(dos.IdentifyVolume("A", after), 0);
  EXPECT_NE(after, before);

  // Mapping the drive anew ends a hold too.
  ASSERT_EQ(dos.HoldDrive("A"), 0);
  dos.MapDrive('A', first);
  EXPECT_EQ(Label(dos), "FIRST");
  // A drive that cannot be read cannot be held.
  dos.MapDrive('A', temp / "missing.img");
  EXPECT_NE(dos.HoldDrive("A"), 0);
}

}  // namespace
}  // namespace qb
