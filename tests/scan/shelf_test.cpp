// The shelf of diskettes playing the user's hands at the disk prompts of
// Add/Update, Restore Files and Delete File(s): thirty FAT images made by
// mkfs.fat and mtools in three boxes, the session in-process.
#include "command/shelf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disk_session.h"
#include "platform/image_test_support.h"
#include "query/restore_files.h"
#include "scan/delete_files.h"
#include "ui/message_box.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using fattest::Quote;

constexpr int kDisks = 30;
const std::string kAnyDisk = " Place a disk in Drive A:; press Return when ready or Esc to quit.";
const std::string kReady = " in Drive A:; press Return when ready or Esc to quit.";

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string Label(int n) { return "DISK" + Two(n); }
// Where DISKnn lies: the boxes and names scatter the labels, so that path
// order is not label order.
std::string Place(int n) {
  return "box" + std::to_string(n * 7 % 3 + 1) + "/s" + Two(n * 13 % 31) + ".img";
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class ShelfTest : public test::DiskSessionTest {
 protected:
  // The thirty images, made once: DISKnn holds Fnn.TXT ("file nn") in its
  // root and SUB\INNER.TXT.
  static void SetUpTestSuite() {
    madeShelf = std::make_unique<TempFolder>();
    std::string script =
        "set -e; cd " + Quote(madeShelf->path()) + "; mkdir -p shelf/box1 shelf/box2 shelf/box3;";
    for (int n = 1; n <= kDisks; ++n) {
      const std::string image = "shelf/" + Place(n);
      script += "printf 'file " + Two(n) + "' > F" + Two(n) + ".TXT; printf inner > INNER.TXT;" +
                "mkfs.fat -C -n " + Label(n) + " " + image + " 360 >/dev/null;" + "mcopy -i " +
                image + " F" + Two(n) + ".TXT ::; mmd -i " + image + " ::SUB;" + "mcopy -i " +
                image + " INNER.TXT ::SUB;";
    }
    ASSERT_EQ(fattest::Sh(script), 0);
  }
  static void TearDownTestSuite() { madeShelf.reset(); }

  void SetUp() override {
    UseNewCatalog("SHELF.QX7", 40);
    // Scripted keys stand for keys typed at the prompts; a look for a key
    // while the shelf is indexed finds none, so the index runs to its end.
    term.pollsFindKeys = false;
    ASSERT_EQ(fattest::Sh("cp -a " + Quote(madeShelf->path() + "/shelf") + " " + Quote(shelf)), 0);
    session.shelf.SetFolders({shelf});
    dos.MapDrive('A', ownDrive);
    dos.MapDrive('T', temp.MakeFolder("target"));
  }

  std::string PathOf(int n) const { return shelf + "/" + Place(n); }
  // The labels of the shelf in path order.
  std::vector<std::string> LabelsInPathOrder() const {
    std::map<std::string, std::string> byPath;
    for (int n = 1; n <= kDisks; ++n) byPath[PathOf(n)] = Label(n);
    std::vector<std::string> labels;
    for (const auto& [path, label] : byPath) labels.push_back(label);
    return labels;
  }
  // The prompt and the drive's mapping when the next scripted key is read.
  void Record() {
    term.Then([this] {
      prompts.push_back(DialogText());
      drives.push_back(dos.DrivePath('A'));
    });
  }
  // Add/Update of the whole shelf: Return at each prompt, then Esc.
  void CatalogueShelf() {
    for (int n = 0; n < kDisks; ++n) {
      Record();
      term.Type("\r");
    }
    Record();
    term.Type("\x1b");
    Command("");
    EndShelfUse(session);
  }
  std::vector<std::string> CatalogNames() const {
    std::vector<std::string> names;
    for (const auto& disk : session.catalog.disks())
      names.push_back(test::TrimRight(disk.diskName));
    return names;
  }
  // Marks the first n files of the list (F01.TXT ... by name) and confirms.
  void MarkFirst(int n) {
    for (int k = 0; k < n; ++k) term.Press(kKeySpace);
    term.Press(kKeyEnter);
    term.Type("y\r");
  }
  // The root of a FAT image as mdir lists it.
  static std::vector<std::string> RootOf(const std::string& image) {
    return fattest::MdirListing(image).at(0);
  }

  static std::unique_ptr<TempFolder> madeShelf;
  std::string shelf = temp / "shelf";
  std::string ownDrive = temp / "own-drive";  // a symlink the user points at diskettes
  std::vector<std::string> prompts;
  std::vector<std::string> drives;
};

std::unique_ptr<TempFolder> ShelfTest::madeShelf;

TEST_F(ShelfTest, AddUpdateCataloguesTheShelfInPathOrderOncePerRun) {
  CatalogueShelf();

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(CatalogNames(), LabelsInPathOrder());
  ASSERT_EQ(prompts.size(), kDisks + 1u);
  std::vector<std::string> paths;
  for (int n = 1; n <= kDisks; ++n) paths.push_back(PathOf(n));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::vector<std::string>(drives.begin(), drives.end() - 1), paths);
  for (int k = 0; k < kDisks; ++k)
    EXPECT_TRUE(EndsWith(prompts[static_cast<std::size_t>(k)], kFoundOnShelf))
        << prompts[static_cast<std::size_t>(k)];
  // With the shelf read, the prompt is as without one and the drive the
  // user's own again; so it is after the command.
  EXPECT_EQ(prompts.back(), kAnyDisk);
  EXPECT_EQ(drives.back(), ownDrive);
  EXPECT_EQ(dos.DrivePath('A'), ownDrive);
  EXPECT_EQ(ListOf(Label(7)), (std::vector<std::string>{"F07.TXT", "INNER.TXT"}));

  // Read once in a run: the next Add/Update offers none of them, but one put
  // on the shelf since.
  ASSERT_EQ(fattest::Sh("set -e; mkfs.fat -C -n LATECOMER " + Quote(shelf + "/box2/late.img") +
                        " 360 >/dev/null"),
            0);
  prompts.clear();
  drives.clear();
  Record();
  term.Type("\r");
  Record();
  term.Type("\x1b");
  Command("");
  EXPECT_EQ(drives, (std::vector<std::string>{shelf + "/box2/late.img", ownDrive}));
  EXPECT_EQ(prompts.back(), kAnyDisk);
  EXPECT_EQ(CatalogNames().back(), "LATECOMER");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ShelfTest, RestoreFromFiveDiskettesNeedsOnlyReturnAtEachPrompt) {
  CatalogueShelf();
  // A new run: the first diskette prompt indexes the shelf.
  session.shelf.SetFolders({shelf});
  prompts.clear();
  drives.clear();

  term.Type("T:\r");
  MarkFirst(5);
  for (int n = 1; n <= 5; ++n) {
    Record();
    term.Type("\r");
  }
  RestoreFiles(session);
  EndShelfUse(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  ASSERT_EQ(prompts.size(), 5u);
  for (int n = 1; n <= 5; ++n) {
    EXPECT_TRUE(prompts[static_cast<std::size_t>(n - 1)].rfind(
                    " Place disk " + Label(n) + " in Drive A:", 0) == 0)
        << prompts[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(EndsWith(prompts[static_cast<std::size_t>(n - 1)], kFoundOnShelf))
        << prompts[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(drives[static_cast<std::size_t>(n - 1)], PathOf(n));
    EXPECT_EQ(ReadAll(temp / ("target/F" + Two(n) + ".TXT")), "file " + Two(n));
  }
  EXPECT_EQ(session.messageLine, " 5 files restored to path 'T:'.");
  EXPECT_EQ(term.bells(), 0);
  EXPECT_EQ(dos.DrivePath('A'), ownDrive);
}

TEST_F(ShelfTest, DeleteFilesNeedsOnlyReturnAtEachPrompt) {
  CatalogueShelf();
  prompts.clear();
  drives.clear();
  MarkFirst(3);
  for (int n = 1; n <= 3; ++n) {
    Record();
    term.Type("\r");
  }
  DeleteFiles(session);
  EndShelfUse(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 3 file(s) deleted.");
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(drives[static_cast<std::size_t>(n - 1)], PathOf(n));
    EXPECT_EQ(prompts[static_cast<std::size_t>(n - 1)].rfind(" Place disk " + Label(n), 0), 0u)
        << prompts[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(RootOf(PathOf(n)), (std::vector<std::string>{"SUB <DIR>"})) << n;
    EXPECT_EQ(ListOf(Label(n)), std::vector<std::string>{"INNER.TXT"});
  }
  EXPECT_EQ(RootOf(PathOf(4)), (std::vector<std::string>{"F04.TXT 7", "SUB <DIR>"}));
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ShelfTest, ALabelTwiceOrNowhereLeavesThePromptAsWithoutAShelf) {
  CatalogueShelf();
  // DISK01 twice on the shelf; DISK02 only in the user's hands.
  fs::copy_file(PathOf(1), shelf + "/box3/zz-copy.img");
  const std::string handHeld = temp / "hand-held.img";
  fs::rename(PathOf(2), handHeld);
  session.shelf.SetFolders({shelf});
  prompts.clear();
  drives.clear();

  term.Type("T:\r");
  MarkFirst(2);
  Record();
  term.Then([&] { fs::create_symlink(PathOf(1), ownDrive); });
  term.Type("\r");
  Record();
  term.Then([&] {
    fs::remove(ownDrive);
    fs::create_symlink(handHeld, ownDrive);
  });
  term.Type("\r");
  RestoreFiles(session);
  EndShelfUse(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(prompts, (std::vector<std::string>{" Place disk DISK01" + kReady,
                                               " Place disk DISK02" + kReady}));
  EXPECT_EQ(drives, (std::vector<std::string>{ownDrive, ownDrive}));
  EXPECT_EQ(ReadAll(temp / "target/F02.TXT"), "file 02");
  // The paths follow the command's own message, as much of each as lets
  // the whole fit the message box.
  const std::string& message = session.messageLine;
  EXPECT_EQ(
      message.rfind(" 2 files restored to path 'T:'. Disk DISK01 is on the shelf 2 times: ", 0), 0u)
      << message;
  EXPECT_NE(message.find(Place(1) + ", "), std::string::npos) << message;
  EXPECT_TRUE(EndsWith(message, "/box3/zz-copy.img.")) << message;
  EXPECT_LE(WrapLines(message, kMessageBoxRight - kMessageBoxLeft - 2).size(), 4u) << message;
  EXPECT_EQ(session.shelf.TakeNote("x"), "x");
}

TEST_F(ShelfTest, AReturnTypedBeforeTheIndexEndsWaitsForIt) {
  CatalogueShelf();
  session.shelf.SetFolders({shelf});
  term.Type("T:\r");
  MarkFirst(1);
  // The Return is there at the first look for a key, before any slice of
  // the index has run.
  term.pollsFindKeys = true;
  bool walking = false;
  term.Then([&] { walking = session.shelf.index().walking(); });
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_TRUE(walking);
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");
  EXPECT_EQ(ReadAll(temp / "target/F01.TXT"), "file 01");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ShelfTest, AShelfTooDeepToSearchWholeIsSaidSoOncePerRun) {
  CatalogueShelf();
  std::string deep = shelf;
  for (int level = 0; level <= ShelfIndex::kMaxDepth; ++level) deep += "/d";
  fs::create_directories(deep);
  fs::rename(PathOf(1), deep + "/one.img");
  session.shelf.SetFolders({shelf});
  for (int run = 0; run < 2; ++run) {
    session.messageLine.clear();
    term.Type("T:\r");
    MarkFirst(1);
    term.Type("\x1b");
    RestoreFiles(session);
    EndShelfUse(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
    if (run == 0) {
      EXPECT_EQ(session.messageLine,
                " 0 files restored to path 'T:'. The shelf is too large or too deep to be "
                "searched whole; what lies beyond was left out.");
    } else {
      EXPECT_EQ(session.messageLine, " 0 files restored to path 'T:'.");
    }
  }
}

TEST_F(ShelfTest, ArchivalAndCompressedImagesAreTakenFromTheShelf) {
  CatalogueShelf();
  // DISK01 as ImageDisk, DISK02 as gzip, under names that do not tell.
  ASSERT_EQ(imagetest::Convert(imagetest::kImageDisk.script, PathOf(1), shelf + "/box1/one.dat"),
            0);
  ASSERT_EQ(imagetest::Convert(imagetest::kGzip.script, PathOf(2), shelf + "/box1/two.dat"), 0);
  fs::remove(PathOf(1));
  fs::remove(PathOf(2));
  prompts.clear();
  drives.clear();

  term.Type("T:\r");
  MarkFirst(2);
  for (int n = 1; n <= 2; ++n) {
    Record();
    term.Type("\r");
  }
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(drives, (std::vector<std::string>{shelf + "/box1/one.dat", shelf + "/box1/two.dat"}));
  EXPECT_EQ(ReadAll(temp / "target/F01.TXT"), "file 01");
  EXPECT_EQ(ReadAll(temp / "target/F02.TXT"), "file 02");
  EXPECT_EQ(session.messageLine, " 2 files restored to path 'T:'.");
}

TEST_F(ShelfTest, ThePromptTakesKeysWhileTheShelfIsIndexed) {
  CatalogueShelf();
  // A shelf slow to index: a hundred compressed images, each decoded in a
  // child of its own.
  std::string script = "set -e; for n in $(seq 1 100); do gzip -c " + Quote(PathOf(9)) + " > " +
                       Quote(shelf) + "/box3/copy$n.gz; done";
  ASSERT_EQ(fattest::Sh(script), 0);
  session.shelf.SetFolders({shelf});
  prompts.clear();

  term.Type("T:\r");
  MarkFirst(1);
  // The Esc comes after a few looks for a key have found none.
  term.quietPolls = 5;
  term.pollsFindKeys = true;
  bool walking = false;
  term.Then([&] {
    prompts.push_back(DialogText());
    walking = session.shelf.index().walking();
  });
  term.Type("\x1b");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_TRUE(walking);
  EXPECT_FALSE(session.shelf.index().indexed());
  EXPECT_EQ(prompts, std::vector<std::string>{" Place disk DISK01" + kReady});
  EXPECT_EQ(session.messageLine, " 0 files restored to path 'T:'.");

  // The walk goes on at the next prompt that needs it, and finds DISK01
  // among the copies of DISK09.
  term.pollsFindKeys = false;
  term.Type("T:\r");
  MarkFirst(1);
  Record();
  term.Type("\r");
  RestoreFiles(session);
  EXPECT_TRUE(session.shelf.index().indexed());
  EXPECT_EQ(drives.back(), PathOf(1));
  EXPECT_EQ(ReadAll(temp / "target/F01.TXT"), "file 01");
}

}  // namespace
}  // namespace qb
