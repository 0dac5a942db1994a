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
#include "support/tmux_session.h"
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
  // The prompt, the drive's mapping and the line of the shelf's note when
  // the next scripted key is read.
  void Record() {
    term.Then([this] {
      prompts.push_back(DialogText());
      drives.push_back(dos.DrivePath('A'));
      notes.push_back(test::TrimRight(Text(21, 4, 74)));
    });
  }
  // Runs quillbox add on the session's catalog as a process of its own
  // (the session lets go of the catalog meanwhile); its standard output.
  std::string AddByProcess(std::vector<std::string> args) {
    session.catalog.Close();
    args.insert(args.begin(), {QB_BINARY, "--home", home, "add", "--catalog", "SHELF.QX7"});
    const testing::RunResult run = testing::RunProgram(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(session.catalog.Load(session.programDir, "SHELF.QX7").ok());
    return run.output;
  }
  // A 360K image at path holding name ("content"); no label when label is empty.
  void Image(const std::string& path, const std::string& label, const std::string& name,
             const std::string& content) {
    const std::string source = temp.Write("src/" + name, content);
    ASSERT_EQ(fattest::Sh("set -e; rm -f " + Quote(path) + "; mkfs.fat -C " +
                          (label.empty() ? "" : "-n " + label + " ") + Quote(path) +
                          " 360 >/dev/null; mcopy -o -i " + Quote(path) + " " + Quote(source) +
                          " ::" + name),
              0);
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
  std::vector<std::string> notes;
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

TEST_F(ShelfTest, ADisketteNamedAfterItsFileIsFoundAndTakenWithoutALabel) {
  // Two unlabelled images whose names share their first 11 characters,
  // named by add --label-from-name in one run.
  const std::string one = shelf + "/box2/IMAGE-NUMBER-001.img";
  const std::string two = shelf + "/box2/IMAGE-NUMBER-002.img";
  Image(one, "", "N1.TXT", "one");
  Image(two, "", "N2.TXT", "two");
  EXPECT_EQ(AddByProcess({"--label-from-name", one, two}),
            one +
                ": disk IMAGE-NU001 (IMAGE-NUMBER-001 shortened to its first 8 and last 3 "
                "characters)\n" +
                two +
                ": disk IMAGE-NU002 (IMAGE-NUMBER-002 shortened to its first 8 and last 3 "
                "characters)\n2 added, 0 updated, 0 skipped\n");

  // Restore N2.TXT: the shelf finds the image by the name its file gives.
  term.Type("T:\r");
  term.Press(Extended(scan::kDown));
  MarkFirst(1);
  Record();
  term.Type("\r");
  RestoreFiles(session);
  EndShelfUse(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(drives, std::vector<std::string>{two});
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].rfind(" Place disk IMAGE-NU002 in Drive A:", 0), 0u) << prompts[0];
  EXPECT_TRUE(EndsWith(prompts[0], kFoundOnShelf)) << prompts[0];
  EXPECT_EQ(ReadAll(temp / "target/N2.TXT"), "two");
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");

  // Delete N1.TXT without a shelf, the user's own drive a link to the
  // image: the label check takes the name of the file the link leads to.
  session.shelf.SetFolders({});
  fs::create_symlink(one, ownDrive);
  MarkFirst(1);
  term.Type("\r");
  DeleteFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted.");
  EXPECT_FALSE(fattest::MtoolsRead(one, "N1.TXT", temp / "scratch").found);
  // Read again under its name, and no label written onto it.
  EXPECT_EQ(CatalogNames(), (std::vector<std::string>{"IMAGE-NU001", "IMAGE-NU002"}));
  EXPECT_EQ(ListOf("IMAGE-NU001"), std::vector<std::string>{});
  EXPECT_EQ(fattest::MtoolsLabel(one), "");
  EXPECT_TRUE(fattest::FsckClean(one));
  EXPECT_EQ(term.bells(), 0);

  // An unlabelled diskette of another name is still not the one asked for.
  session.messageLine.clear();
  term.Type("T:\r");
  term.Press(Extended(scan::kDown));
  MarkFirst(1);
  term.Type("\r\x1b");
  RestoreFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 0 files restored to path 'T:'.");
  EXPECT_EQ(term.bells(), 1);
}

TEST_F(ShelfTest, OfALabelFoundTwiceTheDisketteWithTheCataloguedFilesIsTaken) {
  CatalogueShelf();
  // Another DISK01 and another DISK02, each holding other files; DISK03
  // changed since it was catalogued, and another DISK03 that is not it.
  Image(shelf + "/box3/a-other.img", "DISK01", "OTHER.TXT", "other");
  Image(shelf + "/box1/zz-other.img", "DISK02", "OTHER.TXT", "other");
  Image(PathOf(3), "DISK03", "F03.TXT", "file 03 changed");
  Image(shelf + "/box2/third.img", "DISK03", "F03.TXT", "file 03");
  session.shelf.SetFolders({shelf});
  prompts.clear();
  drives.clear();

  term.Type("T:\r");
  MarkFirst(3);
  for (int n = 1; n <= 3; ++n) {
    Record();
    term.Type(n < 3 ? "\r" : "\x1b");
  }
  RestoreFiles(session);
  EndShelfUse(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(drives, (std::vector<std::string>{PathOf(1), PathOf(2), ownDrive}));
  EXPECT_TRUE(EndsWith(prompts[0], kFoundOnShelf)) << prompts[0];
  EXPECT_TRUE(EndsWith(prompts[1], kFoundOnShelf)) << prompts[1];
  EXPECT_EQ(prompts[2], " Place disk DISK03" + kReady);
  EXPECT_EQ(ReadAll(temp / "target/F01.TXT"), "file 01");
  EXPECT_EQ(ReadAll(temp / "target/F02.TXT"), "file 02");
  // None of the two DISK03 holds the files catalogued: the message says
  // where they lie.
  const std::string& message = session.messageLine;
  EXPECT_EQ(
      message.rfind(" 2 files restored to path 'T:'. Disk DISK03 is on the shelf 2 times: ", 0), 0u)
      << message;
  EXPECT_NE(message.find("/box2/third.img"), std::string::npos) << message;
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ShelfTest, ADisketteReplacedBeforeReturnIsLookedForAgain) {
  CatalogueShelf();
  session.shelf.SetFolders({shelf});
  prompts.clear();
  drives.clear();
  const std::string moved = shelf + "/box2/moved.img";

  term.Type("T:\r");
  MarkFirst(2);
  // At the prompt for DISK01, its image moves away and DISK09's takes its
  // place: Return finds the change, and the prompt offers DISK01 where it
  // lies now.
  Record();
  term.Then([&] {
    fs::rename(PathOf(1), moved);
    fs::copy_file(PathOf(9), PathOf(1));
  });
  term.Type("\r");
  Record();
  term.Type("\r");
  // At the prompt for DISK02, its image goes: the prompt is as without a
  // shelf, and the drive the user's own.
  Record();
  term.Then([&] { fs::remove(PathOf(2)); });
  term.Type("\r");
  Record();
  term.Type("\x1b");
  RestoreFiles(session);
  EndShelfUse(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(drives, (std::vector<std::string>{PathOf(1), moved, PathOf(2), ownDrive}));
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_TRUE(EndsWith(prompts[1], kFoundOnShelf)) << prompts[1];
  EXPECT_EQ(prompts[3], " Place disk DISK02" + kReady);
  EXPECT_EQ(ReadAll(temp / "target/F01.TXT"), "file 01");
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");
  // One warning for each diskette the shelf no longer held as it was.
  EXPECT_EQ(term.bells(), 2);
  EXPECT_EQ(dos.DrivePath('A'), ownDrive);
}

TEST_F(ShelfTest, ThePromptShowsWhichFileTheShelfPutIn) {
  // One image deep in folders with long names: its path is cut from the left.
  const std::string deep =
      shelf + "/box1/a folder with a rather long name/and another one below it";
  fs::create_directories(deep);
  fs::rename(PathOf(5), deep + "/five.img");
  PaintPattern();
  const std::string under = Text(21, 1, 80);
  CatalogueShelf();
  std::vector<std::string> paths;
  for (const ShelfDiskette& diskette : session.shelf.index().diskettes())
    paths.push_back(diskette.path);
  ASSERT_EQ(notes.size(), kDisks + 1u);
  const std::string head = "From the shelf: ";
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (paths[k].size() + head.size() <= 70) {
      EXPECT_EQ(notes[k], head + paths[k]);
    } else {
      EXPECT_EQ(notes[k], head + "..." + paths[k].substr(paths[k].size() - 51)) << paths[k];
      EXPECT_TRUE(EndsWith(notes[k], "/and another one below it/five.img")) << notes[k];
    }
  }
  // The last prompt offers nothing from the shelf: no note.
  EXPECT_EQ(notes.back().find("From the shelf"), std::string::npos) << notes.back();
  EXPECT_EQ(Text(21, 1, 80), under);

  // Restore and Delete File(s) show it too, and take it away after.
  session.shelf.SetFolders({shelf});
  notes.clear();
  term.Type("T:\r");
  MarkFirst(2);
  for (int n = 1; n <= 2; ++n) {
    Record();
    term.Type("\r");
  }
  RestoreFiles(session);
  EXPECT_EQ(notes, (std::vector<std::string>{head + PathOf(1), head + PathOf(2)}));
  notes.clear();
  MarkFirst(1);
  Record();
  term.Type("\r");
  DeleteFiles(session);
  EXPECT_EQ(notes, std::vector<std::string>{head + PathOf(1)});
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted.");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ShelfTest, AReturnThatWaitsForALargeShelfShowsTheSearchGoingOn) {
  CatalogueShelf();
  // A shelf slow to index: a hundred compressed images, each decoded in a
  // child of its own.
  ASSERT_EQ(fattest::Sh("set -e; for n in $(seq 1 100); do gzip -c " + Quote(PathOf(9)) + " > " +
                        Quote(shelf) + "/box3/copy$n.gz; done"),
            0);
  session.shelf.SetFolders({shelf});
  term.Type("T:\r");
  MarkFirst(1);
  // The Return is there at the first look for a key.
  term.pollsFindKeys = true;
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_TRUE(WasShown(21, 4, "Searching the shelf: ")) << "no sign of the search";
  EXPECT_EQ(Text(21, 4, 23).find("Searching"), std::string::npos);
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");
  EXPECT_EQ(ReadAll(temp / "target/F01.TXT"), "file 01");
}

}  // namespace
}  // namespace qb
