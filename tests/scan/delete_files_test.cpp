// Delete File(s) on FAT images checked with the FAT tools and on host
// folders: the diskettes are catalogued by Add/Update and swapped in drive
// A: at the prompts, as a user would.
#include "scan/delete_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/catalog_test_support.h"
#include "command/settings.h"
#include "disk_session.h"
#include "platform/available_memory.h"
#include "support/catalog_fixture.h"
#include "support/program_peer.h"
#include "support/temp_folder.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string PlaceDisk(const std::string& disk) {
  return " Place disk " + disk + " in Drive A:; press Return when ready or Esc to quit.";
}

class DeleteFilesBase : public DiskSessionTest {
 protected:
  // Catalogues the diskette at path through Add/Update.
  void Catalogue(const std::string& path) {
    dos.MapDrive('A', path);
    term.Type("\r\x1b");
    AddUpdateDisks(session);
    ASSERT_EQ(term.pendingKeys(), 0u);
    session.messageLine.clear();
    term.shown.clear();
  }
  // The prompt while the dialog waits, without the field's fill.
  std::string Prompt() const {
    std::string text = ScreenText(console.screen(), 24, 2, 79);
    text.erase(text.find_last_not_of(" ░") + 1);
    return text;
  }
  // At the next key: records the prompt, then puts path into drive A: (or
  // leaves the drive as it is for an empty path).
  void AtPrompt(const std::string& path) {
    term.Then([this, path] {
      prompts.push_back(Prompt());
      if (!path.empty()) dos.MapDrive('A', path);
    });
  }
  // Marks the first n rows of the list and confirms with Y.
  void MarkAndConfirm(int n) {
    for (int k = 0; k < n; ++k) term.Press(kKeySpace);
    term.Press(kKeyEnter);
    term.Type("y\r");
  }
  // The message boxes of the re-reads, in order.
  Names RereadNotices() const {
    Names notices;
    for (const Screen& s : term.shown) {
      std::string text = ScreenText(s, 16, 39, 76);
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.rfind("Disk ", 0) != 0) continue;
      if (notices.empty() || notices.back() != text) notices.push_back(text);
    }
    return notices;
  }
  bool InRoot(const std::string& path, const std::string& name) {
    if (fs::is_directory(path)) return fs::exists(path + "/" + name);
    std::string out;
    return fattest::Sh("mdir -b -i " + fattest::Quote(path) + " ::" + name + " 2>/dev/null",
                       &out) == 0 &&
           !out.empty();
  }

  Names prompts;
};

class DeleteFilesTest : public DeleteFilesBase, public ::testing::WithParamInterface<DriveKind> {};

// Disk B holds the file that sorts first, so the marks in list order are on
// disks B, A, A.
TEST_P(DeleteFilesTest, AsksForTheDisksInNameOrderAndRereadsEach) {
  const std::string b = MakeDisk(GetParam(), "b", {"B", {{"AAA.TXT", "b's"}, {"ZZZ.TXT", "z"}}});
  const std::string a = MakeDisk(
      GetParam(), "a", {"A", {{"BBB.TXT", "one"}, {"CCC.TXT", "two"}, {"KEEP.TXT", "keep"}}});
  Catalogue(b);
  Catalogue(a);
  // A comment that the re-read of A must carry over.
  const std::vector<FileEntry> before = EntriesOf("A");
  ASSERT_EQ(before.size(), 3u);
  std::int32_t commentPos = 0;
  ASSERT_TRUE(session.catalog.WriteComment(before[2].position, 0, 0, "kept", commentPos).ok());
  const std::int32_t deadBefore = session.catalog.deadEntries();

  term.Then([&] {
    EXPECT_EQ(Text(3, 1, 80),
              "╒[Filename     Disk         Filename     Disk         Filename     Disk    ]═══╕");
    EXPECT_EQ(Text(4, 3, 26), "AAA.TXT      B          ");
    EXPECT_EQ(Text(5, 3, 26), "BBB.TXT      A          ");
    EXPECT_EQ(Text(22, 5, 72),
              "Use the Space Bar to Select/Deselect file(s) to delete from QUILLBOX");
    EXPECT_EQ(Text(23, 5, 24), "database 'TEST.QX7'.");
  });
  for (int k = 0; k < 3; ++k) term.Press(kKeySpace);
  term.Press(kKeyEnter);
  term.Then([&] { EXPECT_EQ(Prompt(), " Do you really want to delete 3 file(s) (Y/N)? ══►"); });
  term.Type("Y\r");
  AtPrompt(b);  // the wrong diskette first
  term.Type("\r");
  term.Then([&] { EXPECT_EQ(term.bells(), 1); });
  AtPrompt(a);
  term.Type("\r");
  AtPrompt(b);
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(prompts, (Names{PlaceDisk("A"), PlaceDisk("A"), PlaceDisk("B")}));
  EXPECT_EQ(RereadNotices(),
            (Names{"Disk A updated in database O.K.", "Disk B updated in database O.K."}));
  EXPECT_EQ(session.messageLine, " 3 file(s) deleted.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_FALSE(session.silentReread);

  EXPECT_FALSE(InRoot(a, "BBB.TXT"));
  EXPECT_FALSE(InRoot(a, "CCC.TXT"));
  EXPECT_TRUE(InRoot(a, "KEEP.TXT"));
  EXPECT_FALSE(InRoot(b, "AAA.TXT"));
  EXPECT_TRUE(InRoot(b, "ZZZ.TXT"));
  if (GetParam() == DriveKind::kFat) {
    std::string report;
    EXPECT_TRUE(fattest::FsckClean(a, &report)) << report;
    EXPECT_TRUE(fattest::FsckClean(b, &report)) << report;
  }

  // The catalog was loaded again: the lists are the diskettes' own now.
  EXPECT_EQ(ListOf("A"), (Names{"KEEP.TXT"}));
  EXPECT_EQ(ListOf("B"), (Names{"ZZZ.TXT"}));
  EXPECT_EQ(session.catalog.totalFiles(), 2);
  EXPECT_EQ(CommentOf(EntriesOf("A")[0]), "kept");
  EXPECT_EQ(session.catalog.deadEntries(), deadBefore + 5);
}

TEST_P(DeleteFilesTest, CountsTheFilesNotFound) {
  const std::string disk =
      MakeDisk(GetParam(), "w", {"WORK", {{"GONE.TXT", "g"}, {"HERE.TXT", "h"}}});
  Catalogue(disk);
  // GONE.TXT goes after the diskette was catalogued.
  ASSERT_EQ(dos.DeleteFile("A:\\GONE.TXT"), 0);
  MarkAndConfirm(2);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted. 1 files not found on disk(s).");
  EXPECT_FALSE(InRoot(disk, "HERE.TXT"));
  EXPECT_EQ(ListOf("WORK"), Names{});
}

// A catalogue whose names carry paths, as archive members do: none of them
// may lead the deletion out of the root, nor to a file of the same name in
// the root or in a folder.
TEST_P(DeleteFilesTest, StoredPathsCountAsNotFoundAndTouchNothing) {
  const std::string outside = temp.Write("X.TXT", "outside");
  const std::string disk =
      MakeDisk(GetParam(), "paths",
               {"PATHS", {{"X.TXT", "root"}, {"SUB/X.TXT", "sub"}, {"SUB/IN.TXT", "in"}}});
  ASSERT_TRUE(WriteCatalogFixture(
                  session.catalog, home, "PATHS.QX7",
                  {{"PATHS", 1, {{"../X.TXT", ""}, {"SUB/X.TXT", ""}, {"..", ""}, {"IN.TXT", ""}}}})
                  .ok());
  session.settings.catalogName = "PATHS.QX7";
  const fattest::Listing before =
      GetParam() == DriveKind::kFat ? fattest::MdirListing(disk) : fattest::Listing{};
  MarkAndConfirm(4);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, " 0 file(s) deleted. 4 files not found on disk(s).");
  EXPECT_TRUE(InRoot(disk, "X.TXT"));
  EXPECT_EQ(ReadAll(outside), "outside");
  if (GetParam() == DriveKind::kFat) {
    EXPECT_TRUE(fattest::FsckClean(disk));
    EXPECT_EQ(fattest::MdirListing(disk), before);
  } else {
    EXPECT_TRUE(fs::exists(disk + "/SUB/X.TXT"));
    EXPECT_TRUE(fs::exists(disk + "/SUB/IN.TXT"));
  }
  // The re-read replaced the stored paths with what the diskette holds.
  EXPECT_EQ(ListOf("PATHS"), (Names{"X.TXT", "IN.TXT", "X.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(Drives, DeleteFilesTest,
                         ::testing::Values(DriveKind::kFat, DriveKind::kFolder), KindName);

// The catalog keeps no folders: a marked entry is found on the diskette by
// its place in the list, and only one the diskette holds in its root is
// deleted, never a root file that merely shares its name.
struct PlaceCase {
  const char* name;
  DiskContents disk;
  bool archives;  // the archive option while cataloguing and deleting
  Names rows;     // the selection list as shown
  int marked;     // the row marked (from 1)
  std::string message;
  Names left;  // what the diskette holds afterwards (DOS paths)
};

const PlaceCase kPlaceCases[] = {
    {"FolderTwinMarked",
     {"TWIN", {{"A.TXT", "root"}, {"SUB/A.TXT", "sub"}}},
     false,
     {"A.TXT", "A.TXT"},
     2,
     " 0 file(s) deleted. 1 files not found on disk(s).",
     {"A.TXT", "SUB/A.TXT"}},
    {"RootTwinMarked",
     {"TWIN", {{"A.TXT", "root"}, {"SUB/A.TXT", "sub"}}},
     false,
     {"A.TXT", "A.TXT"},
     1,
     " 1 file(s) deleted.",
     {"SUB/A.TXT"}},
    {"ArchiveMemberMarked",
     {"TWIN", {{"X.DOC", "root"}, {"ARCH.ZIP", ""}}},
     true,
     {"ARCH.ZIP", "X.DOC", "X.DOC"},
     2,
     " 0 file(s) deleted. 1 files not found on disk(s).",
     {"X.DOC", "ARCH.ZIP"}},
    {"RootBesideArchiveMemberMarked",
     {"TWIN", {{"X.DOC", "root"}, {"ARCH.ZIP", ""}}},
     true,
     {"ARCH.ZIP", "X.DOC", "X.DOC"},
     3,
     " 1 file(s) deleted.",
     {"ARCH.ZIP"}},
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class DeleteByPlaceTest : public DeleteFilesBase,
                          public ::testing::WithParamInterface<std::tuple<DriveKind, PlaceCase>> {
 protected:
  // An archive holding X.DOC, made by zip.
  std::string ZipHoldingXDoc() {
    const std::string pack = temp.MakeFolder("pack");
    temp.Write("pack/X.DOC", "member");
    EXPECT_EQ(fattest::Sh("cd " + fattest::Quote(pack) + " && zip -q ARCH.ZIP X.DOC"), 0);
    return ReadAll(pack + "/ARCH.ZIP");
  }
  Names Left(const std::string& disk) {
    Names left;
    for (const char* path : {"A.TXT", "SUB/A.TXT", "X.DOC", "ARCH.ZIP"}) {
      if (InRoot(disk, path)) left.push_back(path);
    }
    return left;
  }
};

TEST_P(DeleteByPlaceTest, OnlyTheEntryInTheRootIsDeleted) {
  const auto& kind = std::get<0>(GetParam());
  const auto& c = std::get<1>(GetParam());
  DiskContents contents = c.disk;
  for (auto& [name, bytes] : contents.files) {
    if (name == "ARCH.ZIP") bytes = ZipHoldingXDoc();
  }
  session.settings.zipFilenames = c.archives ? -1 : 0;
  const std::string disk = MakeDisk(kind, "twin", contents);
  Catalogue(disk);
  term.Then([&] {
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_EQ(TrimRight(Text(4 + static_cast<int>(k), 3, 14)), c.rows[k]) << k;
    }
  });
  for (int k = 1; k < c.marked; ++k) term.Press(Extended(scan::kDown));
  MarkAndConfirm(1);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, c.message);
  EXPECT_EQ(Left(disk), c.left);
  if (kind == DriveKind::kFat) {
    EXPECT_TRUE(fattest::FsckClean(disk));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drives, DeleteByPlaceTest,
    ::testing::Combine(::testing::Values(DriveKind::kFat, DriveKind::kFolder),
                       ::testing::ValuesIn(kPlaceCases)),
    [](const ::testing::TestParamInfo<std::tuple<DriveKind, PlaceCase>>& testInfo) {
      return std::string(std::get<0>(testInfo.param) == DriveKind::kFat ? "FatImage" : "Folder") +
             std::get<1>(testInfo.param).name;
    });

// A diskette changed since it was catalogued no longer places the entries by
// their position: a name it holds once, in its root, is still deleted; a
// name that occurs twice may be either file and is not touched.
TEST_F(DeleteFilesBase, ChangedDisketteDeletesOnlyNamesThatOccurOnce) {
  const std::string disk = MakeDisk(
      DriveKind::kFat, "w", {"WORK", {{"A.TXT", "root"}, {"B.TXT", "b"}, {"SUB/A.TXT", "sub"}}});
  Catalogue(disk);
  ASSERT_EQ(Sh(disk, "echo new > \"$SRC/NEW.TXT\"; mcopy -i \"$IMG\" \"$SRC/NEW.TXT\" ::NEW.TXT"),
            0);
  MarkAndConfirm(3);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(session.messageLine, " 1 file(s) deleted. 2 files not found on disk(s).");
  EXPECT_TRUE(InRoot(disk, "A.TXT"));
  EXPECT_FALSE(InRoot(disk, "B.TXT"));
  EXPECT_TRUE(InRoot(disk, "NEW.TXT"));
  EXPECT_EQ(ListOf("WORK"), (Names{"A.TXT", "NEW.TXT", "A.TXT"}));
}

// A host name that is no DOS name keeps its alias whatever else comes into
// the folder, so the file catalogued is the file deleted.
TEST_F(DeleteFilesBase, AliasStillNamesTheCataloguedFileAfterTheFolderChanged) {
  const std::string disk =
      MakeDisk(DriveKind::kFolder, "w", {"WORK", {{"Report final.doc", "final"}}});
  Catalogue(disk);
  const Names before = ListOf("WORK");
  ASSERT_EQ(before.size(), 1u);
  temp.Write("w/Report draft.doc", "draft");
  MarkAndConfirm(1);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(session.messageLine, " 1 file(s) deleted.");
  EXPECT_FALSE(fs::exists(disk + "/Report final.doc"));
  EXPECT_EQ(ReadAll(disk + "/Report draft.doc"), "draft");
  // The draft shows under an alias of its own.
  const Names after = ListOf("WORK");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0], before[0]);
}

// Two host files that show under one DOS name: the name cannot tell which
// one the user means, so neither is deleted.
TEST_F(DeleteFilesBase, ANameSharedByTwoHostFilesDeletesNeither) {
  const std::string disk = MakeDisk(DriveKind::kFolder, "w",
                                    {"WORK", {{"README.TXT", "upper"}, {"readme.txt", "lower"}}});
  Catalogue(disk);
  ASSERT_EQ(ListOf("WORK"), (Names{"README.TXT", "README.TXT"}));
  MarkAndConfirm(2);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(session.messageLine, " 0 file(s) deleted. 2 files not found on disk(s).");
  EXPECT_EQ(ReadAll(disk + "/README.TXT"), "upper");
  EXPECT_EQ(ReadAll(disk + "/readme.txt"), "lower");
}

TEST_F(DeleteFilesBase, EscAtTheSecondDisketteKeepsTheFirst) {
  const std::string b = MakeDisk(DriveKind::kFat, "b", {"B", {{"B.TXT", "b"}}});
  const std::string a = MakeDisk(DriveKind::kFat, "a", {"A", {{"A.TXT", "a"}}});
  Catalogue(b);
  Catalogue(a);
  MarkAndConfirm(2);
  AtPrompt(a);
  term.Type("\r");
  AtPrompt(b);
  term.Type("\x1b");
  DeleteFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(prompts, (Names{PlaceDisk("A"), PlaceDisk("B")}));
  EXPECT_EQ(session.messageLine, " 1 file(s) deleted.");
  EXPECT_FALSE(InRoot(a, "A.TXT"));
  EXPECT_TRUE(InRoot(b, "B.TXT"));
  EXPECT_EQ(ListOf("A"), Names{});
  EXPECT_EQ(ListOf("B"), (Names{"B.TXT"}));
}

TEST_F(DeleteFilesBase, ReadOnlyFilesAndFilesInFoldersStay) {
  const std::string disk =
      MakeDisk(DriveKind::kFat, "w", {"WORK", {{"LOCKED.TXT", "l"}, {"SUB/INNER.TXT", "i"}}});
  ASSERT_EQ(fattest::Sh("mattrib +r -i " + fattest::Quote(disk) + " ::LOCKED.TXT"), 0);
  Catalogue(disk);
  ASSERT_EQ(ListOf("WORK"), (Names{"LOCKED.TXT", "INNER.TXT"}));
  MarkAndConfirm(2);
  AtPrompt("");
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(session.messageLine, " 0 file(s) deleted. 2 files not found on disk(s).");
  EXPECT_EQ(ListOf("WORK"), (Names{"LOCKED.TXT", "INNER.TXT"}));
  EXPECT_TRUE(fattest::FsckClean(disk));
}

TEST_F(DeleteFilesBase, UnreadableDriveEndsAndKeepsTheDisketteDone) {
  const std::string b = MakeDisk(DriveKind::kFat, "b", {"B", {{"B.TXT", "b"}}});
  const std::string a = MakeDisk(DriveKind::kFat, "a", {"A", {{"A.TXT", "a"}}});
  Catalogue(b);
  Catalogue(a);
  MarkAndConfirm(2);
  AtPrompt(a);
  term.Type("\r");
  AtPrompt(temp / "no-diskette");
  term.Type("\r");
  term.Then(
      [&] { EXPECT_EQ(Prompt(), " Unable to access disk in A:; press Return to continue."); });
  term.Type("\r");
  DeleteFiles(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine,
            " Disk drive or diskette read error -- unable to add to database.");
  // Loaded again: the table shows A as re-read.
  EXPECT_EQ(session.catalog.totalFiles(), 1);
  EXPECT_EQ(ListOf("A"), Names{});
  EXPECT_TRUE(InRoot(b, "B.TXT"));
}

TEST_F(DeleteFilesBase, FailedRereadEndsWithItsMessage) {
  // Folders: the size limit would stop writes into an image as well.
  const std::string b = MakeDisk(DriveKind::kFolder, "b", {"B", {{"B.TXT", "b"}}});
  const std::string a = MakeDisk(DriveKind::kFolder, "a",
                                 {"A", {{"A.TXT", "a"}, {"A2.TXT", "a"}, {"KEEP.TXT", "k"}}});
  Catalogue(b);
  Catalogue(a);
  MarkAndConfirm(3);
  AtPrompt(a);
  term.Type("\r");
  {
    // The catalog file cannot grow: the new list of A does not fit.
    FileSizeLimit limit(CatalogBytes().size());
    ASSERT_TRUE(limit.active());
    DeleteFiles(session);
  }
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(prompts, (Names{PlaceDisk("A")}));
  EXPECT_NE(session.messageLine.find("  Disk A not updated in database."), std::string::npos)
      << session.messageLine;
  EXPECT_EQ(term.bells(), 1);
  // The files are gone from A; the catalog still lists them, and B is untouched.
  EXPECT_FALSE(InRoot(a, "A.TXT"));
  EXPECT_EQ(ListOf("A"), (Names{"A.TXT", "A2.TXT", "KEEP.TXT"}));
  EXPECT_TRUE(InRoot(b, "B.TXT"));
}

TEST_F(DeleteFilesBase, NothingIsDeletedUnlessConfirmed) {
  const std::string disk = MakeDisk(DriveKind::kFat, "w", {"WORK", {{"A.TXT", "a"}}});
  Catalogue(disk);
  const std::string catalog = CatalogBytes();
  const std::vector<std::vector<Key>> answers = {
      {kKeyEsc},                                       // Esc in the list
      {kKeySpace, kKeyEsc},                            // Esc with a mark
      {kKeyEnter},                                     // nothing marked
      {kKeySpace, kKeyEnter, Key{'n', 0}, kKeyEnter},  // N
      {kKeySpace, kKeyEnter, kKeyEsc},                 // Esc at the question
  };
  for (const auto& keys : answers) {
    for (const Key& key : keys) term.Press(key);
    DeleteFiles(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
  }
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(CatalogBytes(), catalog);
  EXPECT_TRUE(InRoot(disk, "A.TXT"));
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(DeleteFilesBase, RefusesWhenMemoryIsShort) {
  ASSERT_TRUE(WriteCatalogFixture(
                  session.catalog, home, "MEM.QX7",
                  {{"WORK", 1, {{"A.TXT", ""}, {"B.TXT", ""}}}, {"MORE", 1, {{"C.TXT", ""}}}})
                  .ok());
  session.settings.catalogName = "MEM.QX7";
  {
    AvailableMemoryOverride memory(173);
    DeleteFiles(session);
  }
  EXPECT_EQ(session.messageLine,
            "Unable to sort all data; need 174 bytes of free RAM; have only 173.");
  EXPECT_EQ(term.bells(), 1);
  session.messageLine.clear();
  {
    AvailableMemoryOverride memory(174);
    term.Then([&] { EXPECT_EQ(Text(4, 3, 7), "A.TXT"); });
    term.Press(kKeyEsc);
    DeleteFiles(session);
  }
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
}

// The program run with drive A: over its own home (--drive A=HOME): Delete
// File(s) deletes the user's file but neither the open catalog nor the
// settings, counts them as not deleted and says why; the catalog stays whole.
TEST(DeleteFilesOverTheHomeTest, TheProgramsOwnFilesAreNeverDeleted) {
  TempFolder temp;
  const std::string home = temp.MakeFolder("home");
  Settings settings;
  settings.catalogName = "EMPTY.QX7";
  ASSERT_EQ(WriteSettings(home, settings), 0);
  temp.Write("home/.volume-label", "HOMEDISK\n");
  temp.Write("home/NOTES.TXT", "notes");
  ProgramPeer program(home, {{'A', home}});
  ASSERT_FALSE(program.ended());
  program.Keys("ua");
  program.Keys("\r");
  ASSERT_EQ(program.MessageBox(), "Disk HOMEDISK added to database O.K.") << program.screen();
  program.Keys("\x1b");
  const std::string catalog = ReadAll(home + "/EMPTY.QX7");
  const std::string saved = ReadAll(home + "/quillbox.cfg");
  // The list holds EMPTY.QX7, NOTES.TXT and QUILLBOX.CFG: all three are marked.
  program.Keys("uf");
  program.Keys("   \r");
  program.Keys("y\r");
  program.Keys("\r");
  EXPECT_EQ(program.MessageBox(), "1 file(s) deleted. 2 file(s) not deleted: QuillBox's own files.")
      << program.screen();
  EXPECT_FALSE(std::filesystem::exists(home + "/NOTES.TXT"));
  EXPECT_EQ(ReadAll(home + "/quillbox.cfg"), saved);
  Catalog after;
  ASSERT_TRUE(after.LoadForReading(home, "EMPTY.QX7").ok());
  EXPECT_TRUE(after.CheckSound().ok());
  ASSERT_EQ(after.disks().size(), 1u);
  // The re-read after the deletion lists the files that are left: the
  // catalog, the settings, and the catalog's index with the two files SQLite
  // keeps beside it while it is open and the record of its own WAL.
  EXPECT_EQ(after.disks()[0].fileCount, 6);
  EXPECT_NE(ReadAll(home + "/EMPTY.QX7"), catalog);
  program.Keys("\x1b\x1b");
}

}  // namespace
}  // namespace qb::test
