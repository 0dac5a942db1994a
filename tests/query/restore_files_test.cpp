#include "query/restore_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "catalog/catalog_test_support.h"
#include "command/settings.h"
#include "platform/available_memory.h"
#include "platform/fat_test_support.h"
#include "platform/fat_volume.h"
#include "platform/fault_plan.h"
#include "search_fixture.h"
#include "ui/message_box.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::FixtureDisk;
using test::QueryTest;

const std::string kPlace = " Place disk ";
const std::string kReady = " in Drive A:; press Return when ready or Esc to quit.";

// Diskettes are FAT images or folders with a label file; drive A: is a
// symlink that the test points at one of them, as a user swaps diskettes.
class RestoreTest : public QueryTest {
 protected:
  RestoreTest() {
    driveA = temp / "drive-a";
    dos.MapDrive('A', driveA);
    dos.MapDrive('T', temp.MakeFolder("target"));
  }

  // A diskette folder with its label and files (name, contents).
  std::string Diskette(const std::string& label,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string folder = "disk-" + label;
    temp.Write(folder + "/.volume-label", label + "\n");
    for (const auto& [name, bytes] : files) temp.Write(folder + "/" + name, bytes);
    return temp / folder;
  }
  // A 720K FAT diskette image made by the FAT tools, with its label and
  // files (a name with "/" goes into that subfolder).
  std::string DisketteImage(const std::string& label,
                            const std::vector<std::pair<std::string, std::string>>& files) {
    using fattest::Quote;
    using fattest::Sh;
    const std::string image = temp / (label + ".img");
    EXPECT_EQ(Sh("mkfs.fat -C -n " + label + " " + Quote(image) + " 720 >/dev/null"), 0);
    for (const auto& [name, bytes] : files) {
      const std::string source = temp.Write("content/" + label + "/" + name, bytes);
      const auto slash = name.find('/');
      if (slash != std::string::npos) {
        EXPECT_EQ(Sh("mmd -i " + Quote(image) + " ::" + name.substr(0, slash)), 0) << name;
      }
      EXPECT_EQ(Sh("mcopy -i " + Quote(image) + " " + Quote(source) + " ::" + name), 0) << name;
    }
    return image;
  }
  // A 360K FAT image whose root, of 16 entries, is full of empty files.
  std::string FullRootImage() {
    using fattest::Quote;
    using fattest::Sh;
    const std::string image = temp / "fullroot.img";
    EXPECT_EQ(Sh("mkfs.fat -C -r 16 " + Quote(image) + " 360 >/dev/null"), 0);
    std::string files;
    for (int n = 0; n < 16; ++n) files += " " + Quote(temp.Write("root/F" + std::to_string(n), ""));
    EXPECT_EQ(Sh("mcopy -i " + Quote(image) + files + " ::/"), 0);
    EXPECT_EQ(fattest::MdirListing(image).at(0).size(), 16u);
    return image;
  }
  void Insert(const std::string& diskette) {
    Eject();
    fs::create_symlink(diskette, driveA);
  }
  void Eject() {
    std::error_code ignored;
    fs::remove(driveA, ignored);
  }
  // The diskette prompt shown when the next scripted key is read is
  // recorded, then folder is put in the drive.
  void AtPrompt(const std::string& folder) {
    term.Then([this, folder] {
      prompts.push_back(DialogText());
      if (folder.empty()) {
        Eject();
      } else {
        Insert(folder);
      }
    });
  }
  // Marks the first n files of the list and confirms.
  void MarkAndConfirm(int n) {
    for (int k = 0; k < n; ++k) term.Press(kKeySpace);
    term.Press(kKeyEnter);
    term.Type("y\r");
  }
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }
  // The copying notices in the order they were shown.
  std::vector<std::string> CopyNotices() const {
    std::vector<std::string> notices;
    for (const Screen& s : term.shown) {
      std::string text = ScreenText(s, 22, 4, 73);
      if (text.rfind("Copying file ", 0) != 0) continue;
      text.erase(text.find_last_not_of(' ') + 1);
      if (notices.empty() || notices.back() != text) notices.push_back(text);
    }
    return notices;
  }

  std::string driveA;
  std::vector<std::string> prompts;
};

// Three diskette images catalogued in the order DISK1, DISK3, DISK2. DISK2
// holds SUB.TXT only in a subfolder, and the catalog has a stored path
// "../X.TXT" for it while a file X.TXT lies in its root.
class ThreeDiskettes : public RestoreTest {
 protected:
  ThreeDiskettes() {
    disk1 = DisketteImage("DISK1", {{"A.TXT", "alpha"}, {"C.TXT", "gamma"}});
    disk2 =
        DisketteImage("DISK2", {{"D.TXT", "delta"}, {"X.TXT", "wrong"}, {"SUB/SUB.TXT", "sub"}});
    disk3 = DisketteImage("DISK3", {{"B.TXT", "beta"}, {"E.TXT", "epsilon"}});
    MakeCatalog({{"DISK1", 1, {{"A.TXT", ""}, {"C.TXT", ""}}},
                 {"DISK3", 1, {{"B.TXT", ""}, {"E.TXT", ""}}},
                 {"DISK2", 1, {{"../X.TXT", ""}, {"D.TXT", ""}, {"SUB.TXT", ""}}}});
  }
  std::string disk1, disk2, disk3;
};

TEST_F(ThreeDiskettes, RestoresDisketteByDisketteInNameOrder) {
  term.Type("t:\\\r");
  term.Then([&] {
    EXPECT_EQ(Text(3, 1, 80),
              "╒[Filename     Disk         Filename     Disk         Filename     Disk    ]═══╕");
    EXPECT_EQ(Text(4, 2, 26), " ../X.TXT     DISK2      ");
    EXPECT_EQ(Text(5, 2, 26), " A.TXT        DISK1      ");
    EXPECT_EQ(Text(10, 2, 26), " SUB.TXT      DISK2      ");
    EXPECT_EQ(Text(22, 5, 71),
              "Use the space bar to Select/Deselect files to restore to path 'T:'.");
    EXPECT_EQ(Text(21, 3, 8), "╔[Mess");
  });
  for (int k = 0; k < 7; ++k) term.Press(kKeySpace);
  term.Press(kKeyEnter);
  term.Then(
      [&] { EXPECT_EQ(DialogText(), " Proceed to restore 7 file(s) to path 'T:' (Y/N)? ══►"); });
  term.Type("y\r");
  AtPrompt(disk1);
  term.Type("\r");
  AtPrompt(disk3);  // the wrong diskette
  term.Type("\r");
  term.Then([&] { EXPECT_EQ(term.bells(), 1); });
  AtPrompt(disk2);
  term.Type("\r");
  AtPrompt(disk3);
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(prompts,
            (std::vector<std::string>{kPlace + "DISK1" + kReady, kPlace + "DISK2" + kReady,
                                      kPlace + "DISK2" + kReady, kPlace + "DISK3" + kReady}));
  EXPECT_EQ(CopyNotices(), (std::vector<std::string>{
                               "Copying file A:\\A.TXT to T:", "Copying file A:\\C.TXT to T:",
                               "Copying file A:\\../X.TXT to T:", "Copying file A:\\D.TXT to T:",
                               "Copying file A:\\SUB.TXT to T:", "Copying file A:\\B.TXT to T:",
                               "Copying file A:\\E.TXT to T:"}));
  EXPECT_EQ(session.messageLine, " 5 files restored to path 'T:'. 2 files not found on disk(s).");
  EXPECT_EQ(Names(temp / "target"),
            (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}));
  EXPECT_EQ(ReadAll(temp / "target/C.TXT"), "gamma");
  EXPECT_EQ(ReadAll(temp / "target/E.TXT"), "epsilon");
  EXPECT_EQ(term.bells(), 1);
}

TEST_F(ThreeDiskettes, EscAtTheSecondDisketteEndsWithWhatWasCopied) {
  term.Type("T:\r");
  MarkAndConfirm(7);
  AtPrompt(disk1);
  term.Type("\r");
  AtPrompt(disk2);
  term.Type("\x1b");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(prompts.back(), kPlace + "DISK2" + kReady);
  EXPECT_EQ(session.messageLine, " 2 files restored to path 'T:'.");
  EXPECT_EQ(Names(temp / "target"), (std::set<std::string>{"A.TXT", "C.TXT"}));
}

TEST_F(ThreeDiskettes, UnreadableDriveEndsWithoutSummary) {
  term.Type("T:\r");
  MarkAndConfirm(2);
  AtPrompt("");  // no diskette at all: the drive is not ready
  term.Type("\r");
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Unable to access disk in A:; press Return to continue.");
    EXPECT_EQ(term.bells(), 1);
  });
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine,
            " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_TRUE(Names(temp / "target").empty());
}

TEST_F(ThreeDiskettes, AnythingButYesCopiesNothing) {
  for (const char* answer : {"n\r", "\r", "\x1b", "x\r"}) {
    term.Type("T:\r");
    for (int k = 0; k < 3; ++k) term.Press(kKeySpace);
    term.Press(kKeyEnter);
    term.Type(answer);
    RestoreFiles(session);  // a diskette prompt would find no key and throw
    EXPECT_EQ(term.pendingKeys(), 0u) << answer;
  }
  // Marking and unmarking, or Esc in the list, ends as quietly.
  term.Type("T:\r");
  term.Press(kKeySpace);
  term.Press(Extended(scan::kUp));
  term.Press(kKeySpace);
  term.Press(kKeyEnter);
  RestoreFiles(session);
  term.Type("T:\r");
  term.Press(kKeySpace);
  term.Press(kKeyEsc);
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_TRUE(Names(temp / "target").empty());
}

TEST_F(ThreeDiskettes, PathRules) {
  Insert(disk1);
  term.Type("a\r");  // too short
  term.Then([&] { EXPECT_EQ(term.bells(), 1); });
  term.Type("AB\r");  // two characters that are no drive
  term.Then([&] { EXPECT_EQ(term.bells(), 2); });
  term.Type("ab/\r");  // the same after its separator goes
  term.Then([&] { EXPECT_EQ(term.bells(), 3); });
  term.Type("x:\\nowhere\r");
  term.Then([&] {
    EXPECT_EQ(Text(16, 39, 74), "Path X:\\NOWHERE does not exist.     ");
    EXPECT_EQ(Text(17, 39, 74), "Please re-enter (or Esc to return to");
    EXPECT_EQ(Text(18, 39, 74), "main menu).                         ");
    EXPECT_EQ(DialogText(), " Please enter complete path name to restore to ══►");
    EXPECT_EQ(term.bells(), 3);
  });
  term.Type("a:\\\r");  // upper-cased, one backslash off: A:
  term.Then([&] {
    EXPECT_EQ(Text(22, 5, 71),
              "Use the space bar to Select/Deselect files to restore to path 'A:'.");
  });
  term.Press(kKeyEsc);
  RestoreFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(term.bells(), 3);
}

// A diskette whose label reads but whose root cannot be listed cannot place
// its files: the restore ends as when the drive cannot be read at all.
TEST_F(RestoreTest, DisketteThatCannotBeWalkedEndsWithoutSummary) {
  const std::string image = DisketteImage("BROKEN", {{"A.TXT", "alpha"}, {"SUB/B.TXT", "beta"}});
  // 720K: the root starts at sector 7; its first sector, with the label,
  // is all that is left of it.
  fs::resize_file(image, 8 * 512);
  MakeCatalog({{"BROKEN", 1, {{"A.TXT", ""}, {"B.TXT", ""}}}});
  term.Type("T:\r");
  MarkAndConfirm(1);
  AtPrompt(image);
  term.Type("\r");
  term.Then(
      [&] { EXPECT_EQ(DialogText(), " Unable to access disk in A:; press Return to continue."); });
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine,
            " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_TRUE(Names(temp / "target").empty());
}

// Changes the working folder for one test, so that a short relative host
// path can be typed into the 25-character field.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST_F(RestoreTest, HostPathKeepsItsCaseAndStoredPathsStayOut) {
  const std::string disk = Diskette("WORK", {{"A.TXT", "alpha"}, {"X.TXT", "wrong"}});
  MakeCatalog({{"WORK", 1, {{"../X.TXT", ""}, {"A.TXT", ""}, {"..", ""}}}});
  temp.MakeFolder("work/Restore/Here");
  WorkingFolder cwd(temp / "work");
  term.Type("Restore/There\r");
  term.Then([&] { EXPECT_EQ(Text(16, 39, 72), "Path Restore/There does not exist."); });
  term.Type("Restore/Here/\r");
  MarkAndConfirm(3);
  AtPrompt(disk);
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine,
            " 1 files restored to path 'Restore/Here'. 2 files not found on disk(s).");
  EXPECT_EQ(Names(temp / "work/Restore/Here"), (std::set<std::string>{"A.TXT"}));
  EXPECT_EQ(Names(temp / "work/Restore"), (std::set<std::string>{"Here"}));
  EXPECT_EQ(ReadAll(temp / "work/Restore/Here/A.TXT"), "alpha");
}

// A path longer than the field is taken whole, not cut to what the field
// shows: here the first 25 characters name another folder that exists.
TEST_F(RestoreTest, LongHostPathIsTakenWhole) {
  const std::string disk = Diskette("WORK", {{"A.TXT", "alpha"}});
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}}}});
  const std::string target = "backups/diskettes/2024-05-restored";
  ASSERT_EQ(target.substr(0, 25), "backups/diskettes/2024-05");
  temp.MakeFolder("work/" + target);
  temp.MakeFolder("work/" + target.substr(0, 25));
  WorkingFolder cwd(temp / "work");
  term.Type(target + "\r");
  term.Then([&] {
    EXPECT_EQ(Text(22, 5, 65), "Use the space bar to Select/Deselect files to restore to path");
    EXPECT_EQ(Text(23, 5, 41), "'" + target + "'.");
  });
  MarkAndConfirm(1);
  AtPrompt(disk);
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 1 files restored to path '" + target + "'.");
  EXPECT_EQ(ReadAll(temp / ("work/" + target + "/A.TXT")), "alpha");
  EXPECT_TRUE(Names(temp / ("work/" + target.substr(0, 25))).empty());
}

// The message names a deep target by its last folders, inside the box.
TEST_F(RestoreTest, DeepHostPathIsShortenedInTheMessage) {
  const std::string disk = Diskette("WORK", {{"A.TXT", "alpha"}});
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}}}});
  const std::string target = temp / "backups/diskettes/from-the-attic/1994/restored-here";
  temp.MakeFolder("backups/diskettes/from-the-attic/1994/restored-here");
  term.Type(target + "\r");
  MarkAndConfirm(1);
  AtPrompt(disk);
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(ReadAll(target + "/A.TXT"), "alpha");
  EXPECT_TRUE(FitsStandardMessageBox(session.messageLine)) << session.messageLine;
  EXPECT_EQ(session.messageLine.rfind(" 1 files restored to path '/...", 0), 0u)
      << session.messageLine;
  EXPECT_NE(session.messageLine.find("/1994/restored-here'."), std::string::npos)
      << session.messageLine;
}

// Targets that cannot take the files are counted apart from files that are
// not on the diskette: a user sent looking for a missing file would search
// the wrong place.
TEST_F(RestoreTest, FilesTheTargetCannotTakeAreCountedApart) {
  const std::string disk = Diskette("WORK", {{"A.TXT", "alpha"}, {"B.TXT", "beta"}});
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}, {"B.TXT", ""}, {"GONE.TXT", ""}}}});
  const std::string image = DisketteImage("FATDISK", {});
  const std::string fullRoot = FullRootImage();
  const std::string imageBytes = fattest::Checksum(image);
  const std::string fullRootBytes = fattest::Checksum(fullRoot);
  // Archival and compressed images of the FAT image: read-only by nature.
  const std::string imageDisk = image + ".imd";
  ASSERT_EQ(fattest::Sh("dsktrans -itype raw -otype imd " + fattest::Quote(image) + " " +
                        fattest::Quote(imageDisk) + " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(fattest::Sh("gzip -k " + fattest::Quote(image)), 0);
  const std::string gzipped = image + ".gz";
  const std::string imageDiskBytes = fattest::Checksum(imageDisk);
  const std::string gzippedBytes = fattest::Checksum(gzipped);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* why;
  };
  const Case cases[] = {
      {"write-protected folder", [&] { ::chmod((temp / "target").c_str(), 0555); },
       ": disk is write protected."},
      {"write-protected FAT image",
       [&] {
         ::chmod(image.c_str(), 0444);
         dos.MapDrive('T', image);
       },
       ": disk is write protected."},
      {"FAT image with a full root", [&] { dos.MapDrive('T', fullRoot); }, "."},
      {"ImageDisk image", [&] { dos.MapDrive('T', imageDisk); }, ": disk is write protected."},
      {"gzip image", [&] { dos.MapDrive('T', gzipped); }, ": disk is write protected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int bells = term.bells();
    c.prepare();
    term.Type("t:\r");
    MarkAndConfirm(3);
    AtPrompt(disk);
    term.Type("\r");
    RestoreFiles(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_EQ(session.messageLine,
              " 0 files restored to path 'T:'. 1 files not found on disk(s). 2 files could not be "
              "written" +
                  std::string(c.why));
    EXPECT_EQ(term.bells(), bells + 1);
  }
  ::chmod((temp / "target").c_str(), 0755);
  EXPECT_TRUE(Names(temp / "target").empty());
  EXPECT_EQ(fattest::Checksum(image), imageBytes);
  EXPECT_EQ(fattest::Checksum(fullRoot), fullRootBytes);
  EXPECT_EQ(fattest::Checksum(imageDisk), imageDiskBytes);
  EXPECT_EQ(fattest::Checksum(gzipped), gzippedBytes);
}

// A target whose chains are damaged takes nothing: A.TXT there runs on into
// OTHER.TXT's clusters, so replacing it would free them for the next file
// written (B.TXT would land on them); once that is found, B.TXT is not
// written either.
TEST_F(RestoreTest, DamagedTargetTakesNothingAndSaysWhy) {
  using fattest::Quote;
  using fattest::Sh;
  const std::string disk =
      Diskette("WORK", {{"A.TXT", "alpha"}, {"B.TXT", std::string(2500, 'b')}});
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}, {"B.TXT", ""}}}});
  const std::string target = temp / "cross.img";
  const std::string other(1500, 'x');
  ASSERT_EQ(Sh("set -e; mformat -C -f 360 -i " + Quote(target) + " ::; mcopy -i " + Quote(target) +
               " " + Quote(temp.Write("old", std::string(1000, 'o'))) + " ::A.TXT; mcopy -i " +
               Quote(target) + " " + Quote(temp.Write("other", other)) + " ::OTHER.TXT"),
            0);
  ASSERT_EQ(fattest::MtoolsClusters(target, "A.TXT"), (std::vector<unsigned>{2}));
  ASSERT_EQ(fattest::MtoolsClusters(target, "OTHER.TXT"), (std::vector<unsigned>{3, 4}));
  // A.TXT runs on into OTHER.TXT (mformat's 360K: FATs at sectors 1 and 3).
  fattest::SetFat12Entry(target, {512, 1536}, 2, 3);
  ASSERT_FALSE(fattest::FsckClean(target));
  const std::string before = fattest::Checksum(target);
  dos.MapDrive('T', target);
  term.Type("t:\r");
  MarkAndConfirm(2);
  AtPrompt(disk);
  term.Type("\r");
  RestoreFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine,
            " 0 files restored to path 'T:'. 2 files could not be written. This disk is damaged "
            "(T:\\A.TXT shares clusters with another file); nothing was written.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(fattest::Checksum(target), before);
  EXPECT_EQ(fattest::MtoolsRead(target, "OTHER.TXT", temp / "out").bytes, other);
}

// A diskette's files of the names of the program's own files, restored into
// the home (as a host path, a folder drive over it, or a drive over a
// folder above it), replace none of them and make no new one: each is
// counted as not written, and the user is told why.
TEST_F(RestoreTest, TheProgramsOwnFilesAreNeverReplaced) {
  const std::string image = DisketteImage(
      "INTRUDER",
      {{"NEW.QX7", "x"}, {"NOTES.TXT", "notes"}, {"QUILLBOX.CFG", "evil"}, {"TEST.QX7", "junk"}});
  MakeCatalog({{"INTRUDER",
                1,
                {{"NEW.QX7", ""}, {"NOTES.TXT", ""}, {"QUILLBOX.CFG", ""}, {"TEST.QX7", ""}}}});
  Settings settings;
  settings.catalogName = "TEST.QX7";
  ASSERT_EQ(WriteSettings(home, settings), 0);
  const std::string catalog = ReadAll(home + "/TEST.QX7");
  const std::string saved = ReadAll(home + "/quillbox.cfg");
  dos.MapDrive('U', temp.path());
  for (const std::string& target : {home, std::string("T:"), std::string("U:\\HOME")}) {
    SCOPED_TRACE(target);
    dos.MapDrive('T', home);
    const int bells = term.bells();
    term.Type(target + "\r");
    MarkAndConfirm(4);
    AtPrompt(image);
    term.Type("\r");
    RestoreFiles(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_EQ(session.messageLine.rfind(" 1 files restored to path '", 0), 0u)
        << session.messageLine;
    const std::string own = "'. 3 files not written: QuillBox's own files.";
    EXPECT_EQ(session.messageLine.substr(session.messageLine.size() - own.size()), own)
        << session.messageLine;
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(ReadAll(home + "/TEST.QX7"), catalog);
    EXPECT_EQ(ReadAll(home + "/quillbox.cfg"), saved);
    EXPECT_EQ(Names(home), (std::set<std::string>{"NOTES.TXT", "TEST.QX7", "quillbox.cfg"}));
    fs::remove(home + "/NOTES.TXT");
  }
  EXPECT_TRUE(session.catalog.CheckWritable().ok());
}

// Every reason a file was not restored at once: each count is a sentence
// of its own, not found first and the program's own files last, with one
// warning sound.
TEST_F(RestoreTest, EachReasonHasASentenceOfItsOwn) {
  const std::string disk = Diskette(
      "MIXED",
      {{"BIG.DAT", std::string(64 * 1024, 'b')}, {"NOTES.TXT", "notes"}, {"TEST.QX7", "junk"}});
  MakeCatalog(
      {{"MIXED", 1, {{"BIG.DAT", ""}, {"GONE.TXT", ""}, {"NOTES.TXT", ""}, {"TEST.QX7", ""}}}});
  const std::string catalog = ReadAll(home + "/TEST.QX7");
  WorkingFolder cwd(temp.path());
  term.Type("home\r");
  MarkAndConfirm(4);
  AtPrompt(disk);
  term.Type("\r");
  const int bells = term.bells();
  {
    // Writes past 4 KB fail as on a full disk.
    test::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    RestoreFiles(session);
  }
  EXPECT_EQ(session.messageLine,
            " 1 files restored to path 'home'. 1 files not found on disk(s). 1 files could not be "
            "written. 1 files not written: QuillBox's own files.");
  EXPECT_EQ(term.bells(), bells + 1);
  EXPECT_EQ(ReadAll(home + "/TEST.QX7"), catalog);
  EXPECT_EQ(ReadAll(home + "/NOTES.TXT"), "notes");
  EXPECT_FALSE(fs::exists(home + "/BIG.DAT"));
}

TEST_F(RestoreTest, FullHostDiskIsCountedApartAndLeavesNothing) {
  const std::string disk =
      Diskette("WORK", {{"BIG.DAT", std::string(64 * 1024, 'b')}, {"SMALL.DAT", "s"}});
  MakeCatalog({{"WORK", 1, {{"BIG.DAT", ""}, {"SMALL.DAT", ""}}}});
  temp.MakeFolder("work/out");
  WorkingFolder cwd(temp / "work");
  term.Type("out\r");
  MarkAndConfirm(2);
  AtPrompt(disk);
  term.Type("\r");
  {
    // Writes past 4 KB fail as on a full disk.
    test::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.active());
    RestoreFiles(session);
  }
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'out'. 1 files could not be written.");
  EXPECT_EQ(Names(temp / "work/out"), (std::set<std::string>{"SMALL.DAT"}));
}

// The catalog keeps no folders: a marked entry is found on the diskette by
// its place in the list, and only one the diskette holds in its root is
// copied, never a root file that merely shares its name.
TEST_F(RestoreTest, OnlyTheEntryInTheRootIsCopied) {
  const std::string image = DisketteImage("TWIN", {{"A.TXT", "root"}, {"SUB/A.TXT", "sub"}});
  MakeCatalog({{"TWIN", 1, {{"A.TXT", ""}, {"A.TXT", ""}}}});
  struct Case {
    int row;
    std::string message;
    std::set<std::string> copied;
  };
  for (const Case& c :
       {Case{2, " 0 files restored to path 'T:'. 1 files not found on disk(s).", {}},
        Case{1, " 1 files restored to path 'T:'.", {"A.TXT"}}}) {
    SCOPED_TRACE(c.row);
    term.Type("T:\r");
    for (int k = 1; k < c.row; ++k) term.Press(Extended(scan::kDown));
    MarkAndConfirm(1);
    AtPrompt(image);
    term.Type("\r");
    RestoreFiles(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_EQ(session.messageLine, c.message);
    EXPECT_EQ(Names(temp / "target"), c.copied);
  }
  EXPECT_EQ(ReadAll(temp / "target/A.TXT"), "root");
}

// The DOS name a folder diskette shows for a long host name stays that
// file's name when more files come into the folder.
TEST_F(RestoreTest, AliasStillNamesTheCataloguedFileAfterTheFolderChanged) {
  const std::string disk = Diskette("WORK", {{"Report final.doc", "final"}});
  Insert(disk);
  ASSERT_EQ(dos.FindFirst("A:\\*.*", 0), 0);
  std::string alias(12, ' ');
  dos.FoundName(alias);
  MakeCatalog({{"WORK", 1, {{alias, ""}}}});
  temp.Write("disk-WORK/Report draft.doc", "draft");
  term.Type("T:\r");
  MarkAndConfirm(1);
  AtPrompt(disk);
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");
  const std::set<std::string> copied = Names(temp / "target");
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(ReadAll(temp / "target/" + *copied.begin()), "final");
}

// Two host files that show under one DOS name: the name cannot tell which
// one the user means, so neither is copied.
TEST_F(RestoreTest, ANameSharedByTwoHostFilesCopiesNeither) {
  const std::string disk = Diskette("WORK", {{"README.TXT", "upper"}, {"readme.txt", "lower"}});
  MakeCatalog({{"WORK", 1, {{"README.TXT", ""}, {"README.TXT", ""}}}});
  term.Type("T:\r");
  MarkAndConfirm(2);
  AtPrompt(disk);
  term.Type("\r");
  RestoreFiles(session);

  EXPECT_EQ(session.messageLine, " 0 files restored to path 'T:'. 2 files not found on disk(s).");
  EXPECT_TRUE(Names(temp / "target").empty());
}

// A DOS name with code page 437 letters becomes the same name in UTF-8 in
// a Linux folder, whichever way the target is named.
TEST_F(RestoreTest, CodePageLettersBecomeUtf8OnTheHost) {
  const std::string cafe = "CAF\xC3\x89.TXT";  // CAFÉ.TXT
  const std::string image = DisketteImage("CAFE", {{cafe, "coffee"}});
  MakeCatalog({{"CAFE", 1, {{"CAF\x90.TXT", ""}}}});
  temp.MakeFolder("work/out");
  WorkingFolder cwd(temp / "work");
  struct Case {
    const char* target;
    std::string folder;
  };
  for (const Case& c : {Case{"out", temp / "work/out"}, Case{"T:", temp / "target"}}) {
    SCOPED_TRACE(c.target);
    term.Type(std::string(c.target) + "\r");
    MarkAndConfirm(1);
    AtPrompt(image);
    term.Type("\r");
    RestoreFiles(session);
    EXPECT_EQ(session.messageLine, " 1 files restored to path '" + std::string(c.target) + "'.");
    EXPECT_EQ(Names(c.folder), (std::set<std::string>{cafe}));
    EXPECT_EQ(ReadAll(c.folder + "/" + cafe), "coffee");
  }
}

TEST_F(RestoreTest, EmptyCatalogAfterTheTargetIsAccepted) {
  MakeCatalog({});
  term.Type("T:\r");
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Databse TEST.QX7 has no disks.  Press Return to continue.");
    EXPECT_EQ(term.bells(), 1);
  });
  term.Type("\r");
  RestoreFiles(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
}

TEST_F(RestoreTest, RefusesWhenMemoryIsShort) {
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}, {"B.TXT", ""}}}, {"MORE", 1, {{"C.TXT", ""}}}});
  {
    AvailableMemoryOverride memory(173);
    term.Type("T:\r");
    RestoreFiles(session);
  }
  EXPECT_EQ(session.messageLine,
            "Unable to sort all data; need 174 bytes of free RAM; have only 173.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(term.pendingKeys(), 0u);
  {
    // Exactly enough goes on to the list.
    session.messageLine.clear();
    AvailableMemoryOverride memory(174);
    term.Type("T:\r");
    term.Then([&] { EXPECT_EQ(Text(4, 3, 7), "A.TXT"); });
    term.Press(kKeyEsc);
    RestoreFiles(session);
  }
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.pendingKeys(), 0u);
}

TEST_F(RestoreTest, SortingNoticeForMoreThan54Files) {
  std::vector<test::FixtureFile> files;
  for (int k = 55; k >= 1; --k) files.push_back({"F" + std::to_string(k) + ".TXT", ""});
  MakeCatalog({{"MANY", 1, files}});
  term.Type("T:\r");
  term.Then([&] {
    EXPECT_EQ(Text(4, 3, 8), "F1.TXT");
    EXPECT_EQ(Text(5, 3, 9), "F10.TXT");
  });
  term.Press(kKeyEsc);
  RestoreFiles(session);
  EXPECT_TRUE(WasShown(16, 39, "Sorting 55 names.  Please stand by."));
}

// Restoring onto a FAT image: drive T: is an image that mkfs.fat made, with
// a folder SUB; the diskette's files carry time stamps of their own.
struct TargetFormat {
  const char* name;
  const char* options;  // for mkfs.fat
  int kilobytes;
};

void PrintTo(const TargetFormat& format, std::ostream* out) { *out << format.name; }

const TargetFormat kTargets[] = {
    {"Fat12", "-F 12", 1440}, {"Fat16", "-F 16", 10240}, {"Fat32", "-F 32 -s 1", 40000}};

class RestoreOntoImage : public RestoreTest, public ::testing::WithParamInterface<TargetFormat> {
 protected:
  RestoreOntoImage() {
    using fattest::Quote;
    using fattest::Sh;
    target = temp / "target.img";
    EXPECT_EQ(Sh("mkfs.fat -C " + std::string(GetParam().options) + " " + Quote(target) + " " +
                 std::to_string(GetParam().kilobytes) + " >/dev/null && mmd -i " + Quote(target) +
                 " ::SUB"),
              0);
    auto volume = fattest::Open(target);
    EXPECT_NE(volume, nullptr);
    if (volume != nullptr) cluster = dynamic_cast<FatVolume&>(*volume).geometry().clusterBytes;
    dos.MapDrive('T', target);
  }

  struct StampedFile {
    std::string name;
    std::string bytes;
    const char* stamp;  // for touch -d, in UTC
  };
  // A 720K diskette image whose files mtools copied in with their stamps.
  std::string StampedDiskette(const std::string& label, const std::vector<StampedFile>& files) {
    using fattest::Quote;
    using fattest::Sh;
    const std::string image = temp / (label + ".img");
    EXPECT_EQ(Sh("mkfs.fat -C -n " + label + " " + Quote(image) + " 720 >/dev/null"), 0);
    for (const StampedFile& f : files) {
      const std::string source = temp.Write("content/" + label + "/" + f.name, f.bytes);
      EXPECT_EQ(Sh("touch -d " + Quote(std::string(f.stamp) + " UTC") + " " + Quote(source) +
                   " && mcopy -m -i " + Quote(image) + " " + Quote(source) + " ::" + f.name),
                0)
          << f.name;
    }
    return image;
  }

  // Restores the first n files of the list from diskette to path.
  void Restore(const std::string& path, int n, const std::string& diskette) {
    term.Type(path + "\r");
    MarkAndConfirm(n);
    AtPrompt(diskette);
    term.Type("\r");
    RestoreFiles(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
  }

  void ExpectClean() {
    std::string report;
    EXPECT_TRUE(fattest::FsckClean(target, &report)) << report;
  }

  std::string target;
  std::uint32_t cluster = 0;
};

TEST_P(RestoreOntoImage, BytesAndStampsIntoTheRootAndIntoAFolder) {
  const std::vector<StampedFile> files = {
      {"EMPTY.TXT", "", "1995-06-07 08:09:10"},
      {"EXACT.DAT", std::string(cluster, 'e'), "2001-02-03 04:05:06"},
      {"ONE.TXT", "1", "2010-12-31 23:59:58"},
      {"PLUS.DAT", std::string(cluster, 'p') + "+", "1988-01-01 00:00:00"},
  };
  const std::string disk = StampedDiskette("WORK", files);
  MakeCatalog(
      {{"WORK", 1, {{"EMPTY.TXT", ""}, {"EXACT.DAT", ""}, {"ONE.TXT", ""}, {"PLUS.DAT", ""}}}});
  const long long free = fattest::MtoolsFreeBytes(target);
  for (const std::string path : {"T:", "T:\\SUB"}) {
    SCOPED_TRACE(path);
    Restore(path, 4, disk);
    EXPECT_EQ(session.messageLine, " 4 files restored to path '" + path + "'.");
    const std::string folder = path == "T:" ? "" : "SUB/";
    for (const StampedFile& f : files) {
      SCOPED_TRACE(f.name);
      const fattest::MtoolsFile copy = fattest::MtoolsRead(target, folder + f.name, temp / "out");
      EXPECT_TRUE(copy.found);
      EXPECT_EQ(copy.bytes, f.bytes);
      EXPECT_EQ(copy.time, fattest::MtoolsRead(disk, f.name, temp / "out").time);
    }
    ExpectClean();
  }
  // Per copy: one cluster for ONE.TXT and EXACT.DAT, two for PLUS.DAT.
  EXPECT_EQ(free - fattest::MtoolsFreeBytes(target), 2 * 4 * static_cast<long long>(cluster));
  EXPECT_EQ(term.bells(), 0);
}

TEST_P(RestoreOntoImage, ReplacesAFileOfTheName) {
  const std::string disk = StampedDiskette("WORK", {{"A.TXT", "alpha", "2001-02-03 04:05:06"}});
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}}}});
  const std::string old = temp.Write("old.txt", std::string(3 * cluster, 'o'));
  ASSERT_EQ(
      fattest::Sh("mcopy -i " + fattest::Quote(target) + " " + fattest::Quote(old) + " ::A.TXT"),
      0);
  const long long free = fattest::MtoolsFreeBytes(target);
  Restore("T:", 1, disk);
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");
  EXPECT_EQ(fattest::MtoolsRead(target, "A.TXT", temp / "out").bytes, "alpha");
  EXPECT_EQ(fattest::MtoolsFreeBytes(target), free + 2 * static_cast<long long>(cluster));
  EXPECT_EQ(fattest::MdirListing(target).at(0).back(), "A.TXT 5");
  ExpectClean();
}

// A file larger than the space left is not written, and takes nothing with
// it; the next file still fits.
TEST_P(RestoreOntoImage, FullImageKeepsWhatItHas) {
  const std::string disk =
      StampedDiskette("WORK", {{"BIG.DAT", std::string(3 * cluster, 'b'), "2001-02-03 04:05:06"},
                               {"SMALL.TXT", "small", "2001-02-03 04:05:06"}});
  MakeCatalog({{"WORK", 1, {{"BIG.DAT", ""}, {"SMALL.TXT", ""}}}});
  const long long room = fattest::MtoolsFreeBytes(target) - 2 * static_cast<long long>(cluster);
  const std::string fill = temp.Write("fill", std::string(static_cast<std::size_t>(room), 'f'));
  ASSERT_EQ(fattest::Sh("mcopy -i " + fattest::Quote(target) + " " + fattest::Quote(fill) +
                        " ::FILL.DAT"),
            0);
  ASSERT_EQ(fattest::MtoolsFreeBytes(target), 2 * static_cast<long long>(cluster));
  Restore("T:", 2, disk);
  EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'. 1 files could not be written.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(fattest::MtoolsFreeBytes(target), static_cast<long long>(cluster));
  EXPECT_FALSE(fattest::MtoolsRead(target, "BIG.DAT", temp / "out").found);
  EXPECT_EQ(fattest::MtoolsRead(target, "SMALL.TXT", temp / "out").bytes, "small");
  ExpectClean();  // no lost clusters
}

// A write to the image that fails, at each write of the copy in turn: the
// file counts as not written, the older file of the name stays whole, and
// the image checks clean with the free space it had.
TEST_P(RestoreOntoImage, FailedWriteKeepsTheOlderFile) {
  const std::string fresh = std::string(cluster, 'n') + "+";
  const std::string disk = StampedDiskette("WORK", {{"A.TXT", fresh, "2001-02-03 04:05:06"}});
  MakeCatalog({{"WORK", 1, {{"A.TXT", ""}}}});
  const std::string old(3 * cluster, 'o');
  ASSERT_EQ(fattest::Sh("mcopy -i " + fattest::Quote(target) + " " +
                        fattest::Quote(temp.Write("old.txt", old)) + " ::A.TXT"),
            0);
  const std::string base = temp / "base.img";
  fs::copy_file(target, base);
  const long long free = fattest::MtoolsFreeBytes(target);
  int failed = 0;
  bool copied = false;
  for (long k = 1; !copied && k < 100; ++k) {
    SCOPED_TRACE("failing write " + std::to_string(k));
    fs::copy_file(base, target, fs::copy_options::overwrite_existing);
    term.Type("T:\r");
    MarkAndConfirm(1);
    AtPrompt(disk);
    term.Type("\r");
    bool injected = false;
    {
      ScopedFaultPlan plan(FaultPlan{FaultOp::kWrite, k, k % 2 == 0 ? ENOSPC : EIO, false});
      RestoreFiles(session);
      injected = FaultInjected();
    }
    EXPECT_EQ(term.pendingKeys(), 0u);
    ExpectClean();
    if (!injected) {
      EXPECT_EQ(session.messageLine, " 1 files restored to path 'T:'.");
      EXPECT_EQ(fattest::MtoolsRead(target, "A.TXT", temp / "out").bytes, fresh);
      copied = true;
      continue;
    }
    ++failed;
    EXPECT_EQ(session.messageLine, " 0 files restored to path 'T:'. 1 files could not be written.");
    EXPECT_EQ(fattest::MtoolsRead(target, "A.TXT", temp / "out").bytes, old);
    EXPECT_EQ(fattest::MtoolsFreeBytes(target), free);
  }
  EXPECT_TRUE(copied);
  // The data, both FAT copies, the entry and the older clusters at least.
  EXPECT_GE(failed, 5);
}

INSTANTIATE_TEST_SUITE_P(Targets, RestoreOntoImage, ::testing::ValuesIn(kTargets),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qb
