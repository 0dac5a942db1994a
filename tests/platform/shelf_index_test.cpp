#include "platform/shelf_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_test_support.h"
#include "support/modes_bind_root.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {

void PrintTo(const ShelfDiskette& diskette, std::ostream* out) {
  *out << "{" << diskette.path << ", " << diskette.label << "}";
}

void PrintTo(const ShelfLeftOut& leftOut, std::ostream* out) {
  *out << "{" << leftOut.path << ": " << LeftOutText(leftOut) << "}";
}

namespace {

namespace fs = std::filesystem;
using fattest::Quote;
using fattest::Sh;
using Why = ShelfLeftOut::Why;
using LeftOut = std::vector<ShelfLeftOut>;

class ShelfIndexTest : public ::testing::Test {
 protected:
  // A 360K FAT image made by mkfs.fat, labelled label (none when empty).
  std::string Image(const std::string& name, const std::string& label) {
    const std::string image = temp / name;
    fs::create_directories(fs::path(image).parent_path());
    EXPECT_EQ(Sh("mkfs.fat -C " + (label.empty() ? std::string() : "-n " + Quote(label) + " ") +
                 Quote(image) + " 360 >/dev/null"),
              0)
        << name;
    return image;
  }
  std::vector<ShelfDiskette> Index(const std::vector<std::string>& folders) {
    index.SetFolders(folders);
    index.Start();
    index.Finish();
    EXPECT_TRUE(index.indexed());
    EXPECT_FALSE(index.walking());
    return index.diskettes();
  }

  TempFolder temp;
  std::string shelf = temp.MakeFolder("shelf");
  ShelfIndex index;
};

TEST_F(ShelfIndexTest, ReadsTheLabelOfEveryKindOfDisketteInPathOrder) {
  Image("shelf/b/raw.img", "RAWDISK");
  Image("shelf/b/blank.ima", "");
  // Archival and compressed images are told by content, whatever their names.
  const std::string raw = imagetest::MakeSample(temp, "sample.img", "PACKED");
  ASSERT_FALSE(raw.empty());
  fs::create_directories(shelf + "/a/deep/er");
  ASSERT_EQ(imagetest::Convert(imagetest::kImageDisk.script, raw, shelf + "/a/deep/er/disk.bin"),
            0);
  ASSERT_EQ(imagetest::Convert(imagetest::kGzip.script, raw, shelf + "/c.img.gz"), 0);
  ASSERT_EQ(imagetest::Convert(imagetest::kZip.script, raw, shelf + "/d.zip"), 0);
  // A diskette folder is one diskette: the image inside it is its file.
  temp.Write("shelf/b/folder/.volume-label", "FOLDERDISK\n");
  Image("shelf/b/folder/inner.img", "INNER");
  // Neither diskettes nor the shelf's: a text, an empty file, hidden ones.
  temp.Write("shelf/b/readme.txt", "not a diskette");
  temp.Write("shelf/b/empty.img", "");
  Image("shelf/.hidden.img", "HIDDEN");
  Image("shelf/.trash/old.img", "OLD");

  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{
                                {shelf + "/a/deep/er/disk.bin", "PACKED"},
                                {shelf + "/b/blank.ima", ""},
                                {shelf + "/b/folder", "FOLDERDISK"},
                                {shelf + "/b/raw.img", "RAWDISK"},
                                {shelf + "/c.img.gz", "PACKED"},
                                {shelf + "/d.zip", "PACKED"},
                            }));
  EXPECT_EQ(index.PathsOf("PACKED"),
            (std::vector<std::string>{shelf + "/a/deep/er/disk.bin", shelf + "/c.img.gz",
                                      shelf + "/d.zip"}));
  EXPECT_EQ(index.PathsOf("RAWDISK"), (std::vector<std::string>{shelf + "/b/raw.img"}));
  EXPECT_TRUE(index.PathsOf("INNER").empty());
  // No label is no name: the unlabelled image is never the one asked for.
  EXPECT_TRUE(index.PathsOf("").empty());
  EXPECT_FALSE(index.cut());
  // What holds no diskette is not told as left out.
  EXPECT_TRUE(index.leftOut().empty());
}

TEST_F(ShelfIndexTest, ShelfFoldersKeepTheirOrderAndADisketteIsListedOnce) {
  const std::string second = temp.MakeFolder("second");
  Image("second/a.img", "SECOND");
  Image("shelf/z.img", "FIRST");
  ASSERT_EQ(::link((shelf + "/z.img").c_str(), (shelf + "/y-link.img").c_str()), 0);
  // The second folder first, then the first; the shelf again inside itself
  // (a folder given twice, or one inside another) adds nothing.
  EXPECT_EQ(Index({second, shelf + "/", shelf}),
            (std::vector<ShelfDiskette>{{second + "/a.img", "SECOND"},
                                        {shelf + "/y-link.img", "FIRST"}}));
  // A shelf folder that is missing, or a file, holds nothing.
  EXPECT_EQ(Index({temp / "missing", shelf + "/z.img", second}),
            (std::vector<ShelfDiskette>{{second + "/a.img", "SECOND"}}));
}

// What the walk does not look into is told, but for what cannot hold a
// diskette of the shelf's: a fifo (read, it would wait) and hidden names.
TEST_F(ShelfIndexTest, NeverFollowsLinksNorWaitsOnFifosNorReadsWhatItCannot) {
  const test::Watchdog watchdog(30);
  // Root too reads only what the modes allow, as any user does.
  const test::ModesBindRoot bound;
  if (!bound.ok()) GTEST_SKIP() << "root's capabilities to pass over file modes stay";
  Image("outside/far.img", "FAR");
  Image("outside/tree/farther.img", "FARTHER");
  Image("shelf/near.img", "NEAR");
  fs::create_symlink(temp / "outside/far.img", shelf + "/link.img");
  fs::create_symlink(temp / "outside/tree", shelf + "/tree");
  fs::create_symlink(shelf, shelf + "/loop");
  ASSERT_EQ(::mkfifo((shelf + "/fifo.img").c_str(), 0600), 0);
  const std::string locked = Image("shelf/locked.img", "LOCKED");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  temp.MakeFolder("shelf/closed");
  Image("shelf/closed/inside.img", "INSIDE");
  ASSERT_EQ(::chmod((shelf + "/closed").c_str(), 0), 0);
  // A folder that can be listed but not entered: its names, not its files.
  Image("shelf/listed/seen.img", "SEEN");
  ASSERT_EQ(::chmod((shelf + "/listed").c_str(), 0444), 0);
  // A block device could be a drive; a character device, as a fifo, is none.
  LeftOut devices;
  if (::mknod((shelf + "/drive").c_str(), S_IFBLK | 0600, ::makedev(7, 250)) == 0)
    devices.push_back({shelf + "/drive", Why::kDevice, ""});
  (void)::mknod((shelf + "/null").c_str(), S_IFCHR | 0600, ::makedev(1, 3));

  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{{shelf + "/near.img", "NEAR"}}));
  const std::string denied = std::strerror(EACCES);
  LeftOut expected = {{shelf + "/closed", Why::kNotOpened, denied}};
  expected.insert(expected.end(), devices.begin(), devices.end());
  expected.insert(expected.end(), {{shelf + "/link.img", Why::kLink, ""},
                                   {shelf + "/listed/seen.img", Why::kNotRead, denied},
                                   {shelf + "/locked.img", Why::kNotRead, denied},
                                   {shelf + "/loop", Why::kLink, ""},
                                   {shelf + "/tree", Why::kLink, ""}});
  EXPECT_EQ(index.leftOut(), expected);
  EXPECT_FALSE(index.cut());
  // A shelf folder that is missing, or a file, is told too.
  Index({temp / "missing", shelf + "/near.img"});
  EXPECT_EQ(index.leftOut(),
            (LeftOut{{temp / "missing", Why::kNotOpened, std::strerror(ENOENT)},
                     {shelf + "/near.img", Why::kNotOpened, std::strerror(ENOTDIR)}}));
  // The shelf folder itself may be a link: the user named it.
  fs::create_symlink(temp / "outside", temp / "named-link");
  EXPECT_EQ(Index({temp / "named-link"}),
            (std::vector<ShelfDiskette>{{temp / "named-link/far.img", "FAR"},
                                        {temp / "named-link/tree/farther.img", "FARTHER"}}));
  EXPECT_TRUE(index.leftOut().empty());
}

// A file that may hold a diskette but could not be read as one is told;
// one that holds none, whatever its kind, is not.
TEST_F(ShelfIndexTest, FilesThatMayBeDiskettesButCannotBeReadAreTold) {
  const std::string raw = imagetest::MakeSample(temp, "sample.img", "WHOLE");
  ASSERT_FALSE(raw.empty());
  temp.Write("notes.txt", "notes");
  ASSERT_EQ(Sh("cd " + Quote(temp.path()) + " && cp sample.img other.img && zip -q " +
               Quote(shelf + "/two.zip") + " sample.img other.img && zip -q " +
               Quote(shelf + "/text.zip") + " notes.txt"),
            0);
  // A FAT image cut after its boot sector: its root folder is beyond the end.
  const std::string cut = Image("shelf/cut.img", "CUT");
  fs::resize_file(cut, 512);
  temp.Write("shelf/readme.txt", "not a diskette");
  Image("shelf/whole.img", "WHOLE");

  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{{shelf + "/whole.img", "WHOLE"}}));
  EXPECT_EQ(index.leftOut(),
            (LeftOut{{cut, Why::kNotRead, "Read error"},
                     {shelf + "/two.zip", Why::kNotRead, "The archive holds 2 images."}}));
}

// Images copied onto the shelf while it is searched: a file that is no
// diskette when read and changes before the walk ends may be an image
// still being written, and is told; what is written and then left alone
// is read for what it is.
TEST_F(ShelfIndexTest, AFileWrittenWhileTheShelfIsSearchedIsTold) {
  for (int n = 1; n <= 5; ++n)
    Image("shelf/" + std::to_string(n) + ".img", "N" + std::to_string(n));
  const std::string growing = temp.Write("shelf/growing.img", "");
  temp.Write("shelf/notes.txt", "written just now, then left alone");
  index.SetFolders({shelf});
  index.Start();
  // Another program appends to it between every two slices of the walk.
  const std::string block(512, 'x');
  do {
    std::ofstream(growing, std::ios::binary | std::ios::app) << block;
  } while (index.Step(std::chrono::steady_clock::duration::zero()));
  EXPECT_EQ(index.diskettes().size(), 5u);
  EXPECT_EQ(index.leftOut(), (LeftOut{{growing, Why::kChanging, ""}}));

  // Once whole and left alone, it is read as the image it is.
  ASSERT_EQ(Sh("mkfs.fat -C -n GROWN " + Quote(shelf + "/grown.img") + " 360 >/dev/null && mv " +
               Quote(shelf + "/grown.img") + " " + Quote(growing)),
            0);
  Index({shelf});
  EXPECT_EQ(index.PathsOf("GROWN"), std::vector<std::string>{growing});
  EXPECT_TRUE(index.leftOut().empty());
}

TEST_F(ShelfIndexTest, FoldersDeeperThanTheLimitAreLeftOutAndSaidSo) {
  std::string deep = "shelf";
  for (int level = 1; level <= ShelfIndex::kMaxDepth; ++level) deep += "/d";
  Image(deep + "/deep.img", "DEEP");
  Image(deep + "/d/deeper.img", "DEEPER");
  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{{temp / deep + "/deep.img", "DEEP"}}));
  EXPECT_TRUE(index.cut());
  EXPECT_EQ(index.leftOut(), (LeftOut{{temp / deep + "/d", Why::kTooDeep, ""}}));
  EXPECT_EQ(LeftOutText(index.leftOut().at(0)), "not searched: below the depth limit of " +
                                                    std::to_string(ShelfIndex::kMaxDepth) +
                                                    " folders");
  // Searched from a shelf folder nearer to it, the folder is not left out.
  EXPECT_EQ(Index({shelf, shelf + "/d"}),
            (std::vector<ShelfDiskette>{{temp / deep + "/deep.img", "DEEP"},
                                        {temp / deep + "/d/deeper.img", "DEEPER"}}));
  EXPECT_TRUE(index.leftOut().empty());
}

TEST_F(ShelfIndexTest, AWalkEndsAfterTheMostEntriesItLooksAt) {
  const test::Watchdog watchdog(60);
  // Hidden files count too: a folder of nothing else still ends the walk.
  const std::string many = temp.MakeFolder("shelf/many");
  for (std::size_t n = 0; n <= ShelfIndex::kMaxEntries; ++n) {
    const std::string name = many + "/." + std::to_string(n);
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  Image("shelf/a.img", "FIRST");
  const std::string second = temp.MakeFolder("second");
  Index({shelf, second});
  EXPECT_TRUE(index.cut());
  // The folders it was in when it stopped, and the shelf folders after.
  EXPECT_EQ(index.leftOut(), (LeftOut{{shelf, Why::kTooMany, ""},
                                      {many, Why::kTooMany, ""},
                                      {second, Why::kTooMany, ""}}));
  // Bounded, not broken: a shelf within the bound is walked whole.
  fs::remove_all(many);
  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{{shelf + "/a.img", "FIRST"}}));
  EXPECT_FALSE(index.cut());
  EXPECT_TRUE(index.leftOut().empty());
}

TEST_F(ShelfIndexTest, AnotherWalkSeesChangesAndKeepsTheLastResultMeanwhile) {
  const std::string first = Image("shelf/1.img", "ONE");
  const std::string raw = imagetest::MakeSample(temp, "two.img", "TWO");
  ASSERT_EQ(imagetest::Convert(imagetest::kXz.script, raw, shelf + "/2.img.xz"), 0);
  for (int n = 3; n <= 12; ++n)
    Image("shelf/" + std::to_string(n) + ".img", "N" + std::to_string(n));
  ASSERT_EQ(Index({shelf}).size(), 12u);

  ASSERT_EQ(Sh("mlabel -i " + Quote(first) + " ::RENAMED"), 0);
  fs::remove(shelf + "/3.img");
  Image("shelf/13.img", "N13");
  index.Start();
  // Slices that end at once: the walk goes on one entry at a time, and the
  // last whole result stands until it ends.
  int slices = 0;
  while (index.Step(std::chrono::steady_clock::duration::zero())) {
    ++slices;
    ASSERT_TRUE(index.walking());
    ASSERT_EQ(index.PathsOf("ONE"), std::vector<std::string>{first});
  }
  EXPECT_GT(slices, 12);
  EXPECT_TRUE(index.PathsOf("ONE").empty());
  EXPECT_EQ(index.PathsOf("RENAMED"), std::vector<std::string>{first});
  EXPECT_TRUE(index.PathsOf("N3").empty());
  EXPECT_EQ(index.PathsOf("N13"), std::vector<std::string>{shelf + "/13.img"});
  EXPECT_EQ(index.PathsOf("TWO"), std::vector<std::string>{shelf + "/2.img.xz"});
  EXPECT_EQ(index.diskettes().size(), 12u);
}

}  // namespace
}  // namespace qb
