// Add/Update Disk(s) end to end: keys on the headless terminal, diskettes as
// FAT images made with the FAT tools and as host folders, the catalog file
// read back.
#include "scan/add_update_disks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/rounding.h"
#include "disk_session.h"
#include "support/catalog_reads.h"

namespace qb::test {
namespace {

using Names = std::vector<std::string>;

// B.TXT is listed before A.TXT and C.TXT sits in SUB, so the expected list A, B, C shows that root
// files are sorted and come before those of the subdirectory.
const DiskContents kWork1{
    "WORK1", {{"B.TXT", "bravo\r\n"}, {"A.TXT", "alpha\r\n"}, {"SUB/C.TXT", "charlie\r\n"}}};

// Each test here runs twice, once with the diskette as a FAT image and once as a host folder,
// through the instantiation below.
class AddDiskTest : public DiskSessionTest, public ::testing::WithParamInterface<DriveKind> {
 protected:
  bool Fat() const { return GetParam() == DriveKind::kFat; }
  // Reads the catalog's end position as a 32-bit value; a failed read is recorded as a test
  // failure and 0 is returned. Tests compare it with a new slot's listPos to see that the list was
  // appended at the old end.
  std::int32_t EndOfCatalog() {
    std::int32_t end = 0;
    EXPECT_TRUE(test::ReadInto(session.catalog.EndPosition(), end));
    return end;
  }
  void RemoveFile(const std::string& disk, const std::string& file) {
    if (Fat()) {
      ASSERT_EQ(Sh(disk, "mdel -i \"$IMG\" ::" + file), 0);
    } else {
      ASSERT_TRUE(std::filesystem::remove(disk + "/" + file));
    }
  }
  // The bytes are first written under src/added/ on the host; a FAT image gets them through mcopy,
  // while a folder diskette gets a second copy written under temp by the folder's last path
  // component, so that folder must lie directly under temp.
  void AddFile(const std::string& disk, const std::string& file, const std::string& bytes) {
    const std::string host = temp.Write("src/added/" + file, bytes);
    if (Fat()) {
      ASSERT_EQ(Sh(disk, "mcopy -i \"$IMG\" " + fattest::Quote(host) + " ::" + file), 0);
    } else {
      temp.Write(std::filesystem::path(disk).filename().string() + "/" + file, bytes);
    }
  }
  // Writes text as the comment of the entry at zero-based row of the disk's list and returns the
  // catalog position it was stored at; at() throws when row is past the list.
  std::int32_t Comment(const std::string& label, int row, const std::string& text) {
    const FileEntry entry = EntriesOf(label).at(static_cast<std::size_t>(row));
    std::int32_t position = 0;
    EXPECT_TRUE(session.catalog.WriteComment(entry.position, 0, 0, text, position).ok());
    return position;
  }
};

INSTANTIATE_TEST_SUITE_P(Drives, AddDiskTest,
                         ::testing::Values(DriveKind::kFat, DriveKind::kFolder), KindName);

TEST_P(AddDiskTest, Work1RootFilesSortedThenTheSubdirectory) {
  const std::string disk = MakeDisk(GetParam(), "work1", kWork1);
  const std::int32_t end = EndOfCatalog();
  // Return accepts the drive prompt and Esc closes the closing message box.
  Command("\r\x1b");
  EXPECT_EQ(ListOf("WORK1"), (Names{"A.TXT", "B.TXT", "C.TXT"}));
  const DiskSlot slot = SlotOf("WORK1");
  EXPECT_EQ(slot.fileCount, 3);
  EXPECT_EQ(slot.listPos, end);
  if (Fat()) {
    // Free space is the tool's free byte count divided by 1024 with halves rounded to even.
    EXPECT_EQ(slot.freeK, DivideHalfEven(fattest::MtoolsFreeBytes(disk), 1024));
  }
  EXPECT_EQ(MessageBoxText(), "Disk WORK1 added to database O.K.");
  // The next prompt cleared the messageLine; the catalog was reloaded before it.
  EXPECT_EQ(session.messageLine, "");
  // One redraw, and the catalog already held one disk by then, which shows the reload came before
  // the redraw.
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(usedAtRedraw, 1);
  EXPECT_EQ(session.catalog.totalFiles(), 3);
  EXPECT_EQ(term.bells(), 0);
  EXPECT_EQ(term.pendingKeys(), 0u);
}

TEST_P(AddDiskTest, EmptyDiskette) {
  MakeDisk(GetParam(), "empty", {"EMPTY", {}});
  const std::int32_t end = EndOfCatalog();
  Command("\r\x1b");
  const DiskSlot slot = SlotOf("EMPTY");
  // The stored disk name is blank-padded to 11 characters.
  EXPECT_EQ(slot.diskName, "EMPTY      ");
  EXPECT_EQ(slot.fileCount, 0);
  EXPECT_EQ(slot.listPos, end);
  // An empty diskette writes no entries, so the end stays put while listPos still points at it.
  EXPECT_EQ(EndOfCatalog(), end);
  EXPECT_EQ(MessageBoxText(), "Disk EMPTY added to database O.K.");
}

TEST_P(AddDiskTest, EscAtThePromptChangesNothing) {
  MakeDisk(GetParam(), "work1", kWork1);
  const std::string before = CatalogBytes();
  Command("\x1b");
  EXPECT_EQ(CatalogBytes(), before);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(redraws, 0);
  // The prompt was put away with the background pattern.
  for (int row = 23; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell cell = console.screen().At(row, column);
      EXPECT_EQ(cell.ch, session.settings.backgroundChar) << row << "," << column;
      EXPECT_EQ(cell.attr, session.settings.colors.dialogHighlightPair.attribute());
    }
  }
}

// Three files share the name C.TXT, in the root, SUB and SUB2, so the update has to choose one
// comment per name.
TEST_P(AddDiskTest, ConfirmedUpdateKeepsCommentsByName) {
  const DiskContents contents{"WORK1",
                              {{"A.TXT", "a"},
                               {"B.TXT", "b"},
                               {"C.TXT", "c"},
                               {"SUB/C.TXT", "sub c"},
                               {"SUB2/C.TXT", "sub2 c"}}};
  const std::string disk = MakeDisk(GetParam(), "work1", contents);
  Command("\r\x1b");
  ASSERT_EQ(ListOf("WORK1"), (Names{"A.TXT", "B.TXT", "C.TXT", "C.TXT", "C.TXT"}));
  Comment("WORK1", 0, "about a");
  Comment("WORK1", 1, "about b");
  Comment("WORK1", 3, "the first C.TXT with a comment");
  Comment("WORK1", 4, "a later C.TXT with a comment");
  ASSERT_TRUE(session.catalog.Reload().ok());
  const std::int32_t deadBefore = session.catalog.deadEntries();
  const std::int32_t end = EndOfCatalog();
  RemoveFile(disk, "B.TXT");
  AddFile(disk, "D.TXT", "d");

  Command("\ry\r\x1b");
  // The new list is the root files sorted (A, C, D) and then the C.TXT of SUB and of SUB2.
  EXPECT_EQ(ListOf("WORK1"), (Names{"A.TXT", "C.TXT", "D.TXT", "C.TXT", "C.TXT"}));
  const std::vector<FileEntry> entries = EntriesOf("WORK1");
  // Every C.TXT, the root one that had no comment included, gets the comment of the first old
  // C.TXT that had one (row 3), not row 4's; the new D.TXT gets none.
  const std::vector<std::string> expected{"about a", "the first C.TXT with a comment", "",
                                          "the first C.TXT with a comment",
                                          "the first C.TXT with a comment"};
  for (std::size_t k = 0; k < entries.size(); ++k)
    EXPECT_EQ(CommentOf(entries[k]), expected[k]) << k;
  // The rewritten list is appended at the old end, the five old entries become dead, and no second
  // slot is used.
  EXPECT_EQ(SlotOf("WORK1").listPos, end);
  EXPECT_EQ(session.catalog.deadEntries(), deadBefore + 5);
  EXPECT_EQ(session.catalog.usedCount(), 1);
  EXPECT_EQ(MessageBoxText(), "Disk WORK1 updated in database O.K.");
}

TEST_P(AddDiskTest, DeclinedUpdateChangesNothing) {
  MakeDisk(GetParam(), "work1", kWork1);
  Command("\r\x1b");
  ASSERT_EQ(SlotOf("WORK1").fileCount, 3);
  const std::string before = CatalogBytes();
  term.Type("\r");
  // The keys run out at the Y/N question and the throw ends the command there, so the question can
  // be read off the screen.
  EXPECT_THROW(AddUpdateDisks(session), ScriptExhausted);
  EXPECT_EQ(DialogLine(), " Disk WORK1 exists in the database.  Proceed anyway (Y/N)? ══► ░");
  // Only y or Y proceeds: n, N, a bare Return, Esc and any other letter all leave the catalog
  // unchanged.
  for (const char* answer : {"n\r", "N\r", "\r", "\x1b", "j\r"}) {
    SCOPED_TRACE(answer);
    Command("\r" + std::string(answer));
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_EQ(CatalogBytes(), before);
    EXPECT_EQ(session.messageLine, "");
  }
}

TEST_P(AddDiskTest, UnlabelledDisketteIsLabelledOnTheWay) {
  const std::string disk =
      MakeDisk(GetParam(), "nolabel", {"", {{"README.TXT", "r"}, {"NOTES.TXT", "n"}}});
  const auto before = Fat() ? fattest::MdirListing(disk) : fattest::Listing{};
  // The typed name data1 is stored and written as DATA1.
  Command("\rdata1\r\x1b");
  EXPECT_EQ(MessageBoxText(),
            "Disk DATA1 added to database O.K.; QUILLBOX has put label DATA1 on diskette.");
  EXPECT_EQ(ListOf("DATA1"), (Names{"NOTES.TXT", "README.TXT"}));
  if (Fat()) {
    EXPECT_EQ(fattest::MtoolsLabel(disk), "DATA1");
    std::string report;
    EXPECT_TRUE(fattest::FsckClean(disk, &report)) << report;
    // A FAT image must pass fsck, and its listing must match the one taken before, so nothing is
    // left from the write check.
    EXPECT_EQ(fattest::MdirListing(disk), before);  // the write test left nothing behind
  } else {
    // A folder diskette keeps its label in a .volume-label file holding the name and a newline.
    EXPECT_EQ(ReadAll(disk + "/.volume-label"), "DATA1\n");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(disk))
      names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{".volume-label", "NOTES.TXT", "README.TXT"}));
  }
  // The notice belongs to that diskette only: read again, the disk is just updated.
  Command("\ry\r\x1b");
  EXPECT_EQ(MessageBoxText(), "Disk DATA1 updated in database O.K.");
}

TEST_P(AddDiskTest, WriteProtectedUnlabelledDiskette) {
  const std::string disk = MakeDisk(GetParam(), "nolabel", {"", {{"README.TXT", "r"}}});
  // The folder also needs its execute bits so it can still be listed.
  ASSERT_EQ(::chmod(disk.c_str(), Fat() ? 0444 : 0555), 0);
  const std::string image = Fat() ? fattest::Checksum(disk) : "";
  const std::string before = CatalogBytes();
  // One key only: a question for the label would run out of keys.
  Command("\r");
  EXPECT_EQ(session.messageLine,
            "This disk is write protected.  Remove write protect and try again.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), before);
  if (Fat()) {
    EXPECT_EQ(fattest::Checksum(disk), image);
  } else {
    EXPECT_FALSE(std::filesystem::exists(disk + "/.volume-label"));
  }
}

TEST_P(AddDiskTest, CatalogFullRefusesNewDiskettesButUpdatesKnownOnes) {
  // A single disk fills this catalog, so WORK1 finds no free slot.
  UseNewCatalog("FULL.QX7", 1);
  MakeDisk(GetParam(), "other", {"OTHER", {{"X.TXT", "x"}}});
  Command("\r\x1b");
  ASSERT_EQ(session.catalog.usedCount(), 1);
  MakeDisk(GetParam(), "work1", kWork1);
  const std::string before = CatalogBytes();
  Command("\r\r");
  EXPECT_EQ(DialogLine(),
            " ERROR -- UNABLE TO ADD DISK -- DATABASE FULL  (Press Return to Continue)");
  EXPECT_EQ(session.messageLine,
            "Database full; unable to complete update.  Use the Utilities Expand Data function.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), before);

  // This diskette is also labelled OTHER, so it updates the known slot after the y answer even
  // though the catalog is full.
  MakeDisk(GetParam(), "other2", {"OTHER", {{"X.TXT", "x"}, {"Y.TXT", "y"}}});
  Command("\ry\r\x1b");
  EXPECT_EQ(ListOf("OTHER"), (Names{"X.TXT", "Y.TXT"}));
}

class AddDiskDriveTest : public DiskSessionTest {};

TEST_F(AddDiskDriveTest, EmptyDriveIsNamedInTheMessage) {
  struct Case {
    const char* drivePath;
    bool mapMissingFolder;
  };
  const std::string before = CatalogBytes();
  // Drive A is mapped to a folder that does not exist, while drive B is never mapped; the message
  // names the drive by the first two characters of its path, such as "A:".
  for (const Case c : {Case{"A:\\", true}, Case{"B:\\", false}}) {
    SCOPED_TRACE(c.drivePath);
    session.settings.dataDrivePath = c.drivePath;
    if (c.mapMissingFolder) dos.MapDrive('A', temp / "no-diskette");
    const int bells = term.bells();
    Command("\r\r");
    EXPECT_EQ(DialogLine(), std::string(" Unable to access disk in ") +
                                std::string(c.drivePath).substr(0, 2) +
                                "; press Return to continue.");
    EXPECT_EQ(session.messageLine,
              " Disk drive or diskette read error -- unable to add to database.");
    EXPECT_EQ(term.bells() - bells, 1);
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_EQ(CatalogBytes(), before);
  }
}

}  // namespace
}  // namespace qb::test
