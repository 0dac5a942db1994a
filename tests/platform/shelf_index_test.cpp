#include "platform/shelf_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image_test_support.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {

void PrintTo(const ShelfDiskette& diskette, std::ostream* out) {
  *out << "{" << diskette.path << ", " << diskette.label << "}";
}

namespace {

namespace fs = std::filesystem;
using fattest::Quote;
using fattest::Sh;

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

TEST_F(ShelfIndexTest, NeverFollowsLinksNorWaitsOnFifosNorReadsWhatItCannot) {
  const test::Watchdog watchdog(30);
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

  std::vector<ShelfDiskette> expected{{shelf + "/near.img", "NEAR"}};
  if (::geteuid() == 0) {
    // Root reads what its modes forbid.
    expected = {{shelf + "/closed/inside.img", "INSIDE"},
                {shelf + "/locked.img", "LOCKED"},
                {shelf + "/near.img", "NEAR"}};
  }
  EXPECT_EQ(Index({shelf}), expected);
  // The shelf folder itself may be a link: the user named it.
  fs::create_symlink(temp / "outside", temp / "named-link");
  EXPECT_EQ(Index({temp / "named-link"}),
            (std::vector<ShelfDiskette>{{temp / "named-link/far.img", "FAR"},
                                        {temp / "named-link/tree/farther.img", "FARTHER"}}));
}

TEST_F(ShelfIndexTest, FoldersDeeperThanTheLimitAreLeftOutAndSaidSo) {
  std::string deep = "shelf";
  for (int level = 1; level <= ShelfIndex::kMaxDepth; ++level) deep += "/d";
  Image(deep + "/deep.img", "DEEP");
  Image(deep + "/d/deeper.img", "DEEPER");
  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{{temp / deep + "/deep.img", "DEEP"}}));
  EXPECT_TRUE(index.cut());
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
  Index({shelf});
  EXPECT_TRUE(index.cut());
  // Bounded, not broken: a shelf within the bound is walked whole.
  fs::remove_all(many);
  EXPECT_EQ(Index({shelf}), (std::vector<ShelfDiskette>{{shelf + "/a.img", "FIRST"}}));
  EXPECT_FALSE(index.cut());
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
