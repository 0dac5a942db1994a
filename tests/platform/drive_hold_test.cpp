// A held drive: one opened volume serves every call until the release, so a
// diskette swapped meanwhile (another image renamed over the path) is seen
// only after it, and the identity read after the release tells the swap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos_services.h"
#include "platform/fat_test_support.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using fattest::Quote;
using fattest::Sh;

// The file's contents read through the drive; "<error>" when it cannot be opened.
std::string ReadThrough(DosServices& dos, const std::string& name) {
  int handle = 0;
  if (dos.OpenHandle(name, 0, 0, handle) != 0) return "<error>";
  std::string buffer(4096, ' ');
  int count = 0;
  int status = 0;
  dos.ReadHandle(handle, buffer, count, status);
  dos.CloseHandle(handle);
  return buffer.substr(0, static_cast<std::size_t>(count));
}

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

// A held folder lists each folder once for a run of lookups (the hashing of
// every file of a diskette), yet what stands under a name is looked at
// again at each open: a file gone, or put in place of another kind (a fifo,
// a link leading out, a folder) since its folder was listed, is missing; a
// name keeps leading to its own file; what is written through the drive is
// seen at once.
TEST(DriveHoldTest, AHeldFolderLooksAtEachFileAgainWhenItIsOpened) {
  namespace fs = std::filesystem;
  TempFolder temp;
  const std::string disk = temp.MakeFolder("disk");
  const std::string secret = temp.Write("outside/INNER.TXT", "secret");
  struct Case {
    const char* name;  // as the drive shows it
    const char* host;
    std::function<void(const std::string& path)> swap;  // none: left as it is
  };
  const Case cases[] = {
      {"A:\\GONE.TXT", "GONE.TXT", [](const std::string& path) { fs::remove(path); }},
      {"A:\\FIFO.TXT", "FIFO.TXT",
       [](const std::string& path) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
       }},
      {"A:\\LINK.TXT", "LINK.TXT",
       [&](const std::string& path) {
         fs::remove(path);
         fs::create_symlink(secret, path);
       }},
      {"A:\\FOLDER.TXT", "FOLDER.TXT",
       [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
       }},
      {"A:\\SUB\\INNER.TXT", "SUB/INNER.TXT",
       [&](const std::string& path) {
         const fs::path sub = fs::path(path).parent_path();
         fs::rename(sub, fs::path(disk) / "OLD");
         fs::create_directory_symlink(fs::path(secret).parent_path(), sub);
       }},
      {"A:\\LO~OEESV.TXT", "Long File Name.txt", nullptr},
  };
  for (const Case& c : cases) temp.Write("disk/" + std::string(c.host), c.host);
  DosServices dos;
  dos.MapDrive('A', disk);
  const Result<DriveHold> hold = dos.HoldDrive("A");
  ASSERT_TRUE(hold.ok());
  // Each name found once: their folders are listed.
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(dos, c.name), c.host) << c.name;
  for (const Case& c : cases) {
    if (c.swap) c.swap(disk + "/" + c.host);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(ReadThrough(dos, c.name), c.swap ? "<error>" : c.host) << c.name;
  }
  EXPECT_EQ(ReadAll(secret), "secret");

  // Written through the held drive: found at once, and gone once deleted.
  const std::string source = temp.Write("source.txt", "copied");
  ASSERT_EQ(dos.CopyFile(source, "A:\\COPY.TXT"), 0);
  EXPECT_EQ(ReadThrough(dos, "A:\\COPY.TXT"), "copied");
  ASSERT_EQ(dos.DeleteFile("A:\\COPY.TXT"), 0);
  EXPECT_EQ(ReadThrough(dos, "A:\\COPY.TXT"), "<error>");
}

}  // namespace
}  // namespace qb
