/*
 * Builds device files, by-label links and a mountinfo table in a temp folder, then checks which
 * label MountedLabel finds for each mount point and how LabelText shapes a label.
 */
#include "platform/mount_label.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace qb {
namespace {

TEST(MountLabelTest, FromMountTableAndLabelLinks) {
  TempFolder folder;
  const std::string stick = folder.Write("dev/sdz1", "");
  const std::string card = folder.Write("dev/sdy1", "");
  const std::string other = folder.Write("dev/sdx1", "");
  folder.MakeFolder("by-label");
  // Link names escape spaces as \x20 and mountinfo escapes them as \040; this relative target
  // resolves against the by-label folder.
  std::filesystem::create_symlink("../dev/sdz1", folder / "by-label/My\\x20Stick");
  std::filesystem::create_symlink(card, folder / "by-label/A\\x20Very\\x20Long\\x20Name");
  std::filesystem::create_symlink(other, folder / "by-label/UNUSED");
  folder.Write("mountinfo",
               "22 1 8:1 / / rw - ext4 /dev/vda rw\n"
               "40 22 8:33 /sub /media/u/My\\040Stick rw - vfat " +
                   stick +
                   " rw\n"
                   "41 22 8:33 / /media/u/My\\040Stick rw,nosuid shared:1 - vfat " +
                   stick +
                   " rw\n"
                   "42 22 8:49 / /media/u/card rw - vfat " +
                   card +
                   " rw\n"
                   "43 22 0:50 / /media/u/ram rw - tmpfs tmpfs rw\n"
                   "44 22 8:65 / /media/u/nolabel rw - vfat " +
                   folder / "dev/none" +
                   " rw\n"
                   "garbage line\n");
  const std::string info = folder / "mountinfo";
  const std::string links = folder / "by-label";
  struct Case {
    const char* root;
    const char* label;
  };
  // Labels come back upper-cased and cut to 11 characters; a mount with no label link, tmpfs, a
  // folder that is not itself a mount point and a missing table all give an empty label.
  const Case cases[] = {
      {"/media/u/My Stick", "MY STICK"},
      {"/media/u/card", "A VERY LONG"},
      {"/media/u/ram", ""},
      {"/media/u/nolabel", ""},
      {"/media/u", ""},
      {"/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MountedLabel(c.root, info, links), c.label) << c.root;
  EXPECT_EQ(MountedLabel("/media/u/My Stick", folder / "absent", links), "");
}

TEST(MountLabelTest, LabelText) {
  EXPECT_EQ(LabelText("backup"), "BACKUP");
  EXPECT_EQ(LabelText("twelve chars"), "TWELVE CHAR");
  // Cut to 11 characters, then its trailing spaces dropped.
  EXPECT_EQ(LabelText("ten chars  x"), "TEN CHARS");
  // UTF-8 é becomes the single byte 130, the same byte KeyForCharacter gives it.
  EXPECT_EQ(LabelText("\xC3\xA9t\xC3\xA9"), "\x82T\x82");
}

}  // namespace
}  // namespace qb
