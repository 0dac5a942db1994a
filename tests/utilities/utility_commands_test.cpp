/*
 * Drives the utility commands (compress, expand, make database, switch, the two sorts, free space
 * and conversion of old catalogs) through a session on the headless terminal. Before each command
 * runs, its keys are queued with term.Type or term.Press. RunUntilKeysRunOut wraps a run that is
 * expected to stop once the queued keys are used up, leaving the prompt or notice it waited at on
 * screen. Results are read from the catalog files in home, from session.messageLine, from the
 * message box and dialog line, and from the bell count.
 */
#include "utilities/utility_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "catalog/catalog_images.h"
#include "catalog/catalog_samples.h"
#include "catalog/catalog_test_support.h"
#include "command/session.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/keys.h"
#include "support/catalog_reads.h"
#include "support/headless_terminal.h"
#include "support/session_fixture.h"
#include "support/test_keys.h"

namespace qb {
namespace {

using namespace qb::test;
using test::SessionTest;

// The marker that ends each dialog-line question; the prompt checks match the question plus this
// marker as a prefix.
const std::string kArrow = "══► ";
using namespace test::keys;

class UtilityCommandsTest : public SessionTest {
 protected:
  std::string File(const std::string& name) const { return home + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteAll(File(name), bytes); }
  std::string Bytes(const std::string& name) const { return ReadAll(File(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  // Writes a catalog and opens it as the session's catalog.
  void Open(const std::string& name, const std::string& bytes) {
    Put(name, bytes);
    session.settings.catalogName = name;
    ASSERT_TRUE(session.catalog.Load(session.programDir, name).ok());
  }
  // The dialog line: the prompt and the field.
  std::string DialogLine() { return ScreenText(console.screen(), 24, 2, 79); }
  // The first line of the standard message box.
  std::string MessageBoxLine(int line = 1) {
    // The message box text starts on row 16 and spans columns 39-74, 36 cells wide, which is the
    // width Line pads to.
    return ScreenText(console.screen(), 15 + line, 39, 74);
  }
  // Pads with spaces, or cuts, to the given width, so a padded message box row can be compared
  // whole.
  static std::string Line(const std::string& text, std::size_t width = 36) {
    std::string out = text;
    out.resize(width, ' ');
    return out;
  }
};

// ---- compress and expand ---------------------------------------------------

TEST_F(UtilityCommandsTest, CompressRebuildsAndReports) {
  // MessyCatalog has dead entries. The compress rebuilds through the scratch file &&temp.QX7,
  // which must be gone afterwards, and the result is the ten-slot rebuilt form.
  Open("T.QX7", MessyCatalog());
  CompressData(session);
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(session.messageLine, "Database T.QX7 compressed O.K.");
  EXPECT_EQ(MessageBoxLine(), Line("Database T.QX7 compressed O.K."));
  EXPECT_EQ(session.catalog.usedCount(), 2);
  EXPECT_EQ(session.catalog.disks()[1].listPos, 261);
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(UtilityCommandsTest, CompressOfAnEmptyCatalogLeavesTheSlotTable) {
  ASSERT_TRUE(CreateCatalog(home, "E.QX7", 25).ok());
  session.settings.catalogName = "E.QX7";
  ASSERT_TRUE(session.catalog.Load(session.programDir, "E.QX7").ok());
  CompressData(session);
  // The file is 10 bytes plus 19 for each of the 25 slots, 485 in all, so the compress kept every
  // empty slot and wrote no entries.
  EXPECT_EQ(Bytes("E.QX7").size(), 10u + 19 * 25);
  EXPECT_EQ(session.messageLine, "Database E.QX7 compressed O.K.");
}

TEST_F(UtilityCommandsTest, FullDiskDuringCompressLeavesTheOldCatalog) {
  Open("T.QX7", MessyCatalog());
  session.messageLine = "left over";
  term.Type("\r");
  {
    // Caps the size of files written while the limit is in scope, so that writing the new catalog
    // fails. The Return typed above dismisses the "Press Return" notice, and active() confirms the
    // cap really applies.
    FileSizeLimit limit(230);
    ASSERT_TRUE(limit.active());
    CompressData(session);
  }
  EXPECT_TRUE(DialogLine().rfind(
                  " Unable to build new database (disk full?).  Press Return to continue.", 0) == 0)
      << DialogLine();
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));
  // The old catalog is still open and loads from its file.
  EXPECT_EQ(session.catalog.deadEntries(), 2);
  Catalog again;
  EXPECT_TRUE(again.Load(home, "T.QX7").ok());
}

TEST_F(UtilityCommandsTest, ScratchFileNotCreatableGivesTwoNotices) {
  Open("T.QX7", MessyCatalog());
  // A directory under the scratch file's name makes creating that file fail.
  std::filesystem::create_directory(File("&&temp.QX7"));
  // Stopping at each notice shows it on the dialog line.
  EXPECT_TRUE(RunUntilKeysRunOut([&] { CompressData(session); }));
  EXPECT_TRUE(
      DialogLine().rfind(
          " Unable to create database--probable disk full.  Press Return to continue.", 0) == 0)
      << DialogLine();
  // The second run starts the command afresh; its one Return dismisses the first notice, and the
  // run stops at the second one.
  term.Type("\r");
  EXPECT_TRUE(RunUntilKeysRunOut([&] { CompressData(session); }));
  EXPECT_TRUE(
      DialogLine().rfind(
          " Unable to create temporary database (disk full?).  Press Return to continue.", 0) == 0)
      << DialogLine();
  // Two Returns pass both notices, so this run finishes and leaves the catalog as it was.
  term.Type("\r\r");
  session.messageLine = "old";
  CompressData(session);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
  EXPECT_EQ(session.catalog.usedCount(), 2);
}

TEST_F(UtilityCommandsTest, ExpandAsksAgainUntilTheCountIsLargeEnough) {
  Open("T.QX7", MessyCatalog());
  // Smaller, negative, not a number: asked again; then the same count.
  term.Type("5\r-1\rab\r10\r");
  ExpandData(session);
  // Every queued key was used, so no refused answer slipped past without a further prompt.
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_TRUE(
      DialogLine().rfind(" Enter the number of disks in the expanded database " + kArrow, 0) == 0)
      << DialogLine();
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(10));
  EXPECT_EQ(session.messageLine, "Database T.QX7 expanded O.K.");

  term.Type("12\r");
  ExpandData(session);
  EXPECT_EQ(Bytes("T.QX7"), MessyRebuilt(12));
  EXPECT_EQ(session.catalog.capacity(), 12);
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(UtilityCommandsTest, ExpandEndsOnEscOrAnEmptyAnswer) {
  Open("T.QX7", MessyCatalog());
  // Esc at once, an empty Return, and Esc after typing digits each end the command with the file
  // and the message line unchanged.
  for (const char* keys : {"\x1b", "\r", "3\x1b"}) {
    SCOPED_TRACE(keys);
    term.Type(keys);
    ExpandData(session);
    EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
    EXPECT_EQ(session.messageLine, "");
  }
}

// ---- make a database ---------------------------------------------------------

TEST_F(UtilityCommandsTest, MakeDatabaseRefusesABadNameThenCreates) {
  Open("T.QX7", MessyCatalog());
  // A dot is refused. The notice is wrapped at 36 columns, so the message box's first line ends at
  // "Please", and the command goes back to the name prompt.
  term.Type("ab.c\r");
  EXPECT_TRUE(RunUntilKeysRunOut([&] { MakeDatabase(session); }));
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine, "Cannot use . in a filename.  Please re-enter.");
  EXPECT_EQ(MessageBoxLine(), Line("Cannot use . in a filename.  Please"));
  EXPECT_TRUE(DialogLine().rfind(" Enter the name of the diskette database " + kArrow, 0) == 0)
      << DialogLine();

  // The name is upper-cased and given .QX7. The count -5 is refused and 50 is accepted, so the run
  // stops at the Y/N confirmation.
  term.Type("mydisks\r-5\r50\r");
  EXPECT_TRUE(RunUntilKeysRunOut([&] { MakeDatabase(session); }));
  EXPECT_TRUE(
      DialogLine().rfind(" Create database 'MYDISKS.QX7' with 50 disks Y/N? " + kArrow, 0) == 0)
      << DialogLine();
  term.Type("mydisks\r50\ry\r");
  MakeDatabase(session);
  // 10 + 19 × 50 = 960 bytes, a header and fifty empty slots.
  EXPECT_EQ(Bytes("MYDISKS.QX7").size(), 960u);
  EXPECT_EQ(session.messageLine, " Database MYDISKS.QX7 created O.K.");
  // The open catalog stays the current one.
  EXPECT_EQ(session.settings.catalogName, "T.QX7");
  EXPECT_EQ(session.catalog.name(), "T.QX7");
  EXPECT_EQ(session.catalog.usedCount(), 2);
}

// The check that labels use refuses "|" and ";", which no FAT name may hold.
TEST_F(UtilityCommandsTest, MakeDatabaseRefusesBarAndSemicolon) {
  Open("T.QX7", MessyCatalog());
  struct Case {
    const char* typed;
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"a|b", "A|B.QX7", "Cannot use | in a filename.  Please re-enter."},
                        Case{"a;b", "A;B.QX7", "Cannot use ; in a filename.  Please re-enter."}}) {
    SCOPED_TRACE(c.typed);
    const int bells = term.bells();
    // The Esc after the refused name ends the command at the repeated prompt, so the loop does not
    // wait for more keys.
    term.Type(std::string(c.typed) + "\r\x1b");
    MakeDatabase(session);
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(session.messageLine, c.message);
    EXPECT_FALSE(Exists(c.file));
    EXPECT_EQ(term.pendingKeys(), 0u);
  }
}

TEST_F(UtilityCommandsTest, MakeDatabaseWithNoDisksIsFullFromTheStart) {
  Open("T.QX7", MessyCatalog());
  // A count of 0 is accepted. The file is then the header alone, and FindFreeSlot on it finds no
  // slot.
  term.Type("zero\r0\rY\r");
  MakeDatabase(session);
  EXPECT_EQ(Bytes("ZERO.QX7"), CatalogHeader(0).bytes);
  Catalog zero;
  ASSERT_TRUE(zero.Load(home, "ZERO.QX7").ok());
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(zero.FindFreeSlot(), slot));
  EXPECT_EQ(slot, std::nullopt);
}

TEST_F(UtilityCommandsTest, MakeDatabaseNeverReplacesACatalog) {
  Open("T.QX7", MessyCatalog());
  Put("old.qx7", "mine");
  // T.QX7 exists, and so does OLD.QX7 in small letters; then Esc.
  term.Type("t\rOld\r\x1b");
  MakeDatabase(session);
  EXPECT_EQ(term.bells(), 2);
  EXPECT_EQ(session.messageLine, "Database OLD.QX7 already exists.  Please re-enter.");
  EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
  EXPECT_EQ(Bytes("old.qx7"), "mine");
  EXPECT_FALSE(Exists("OLD.QX7"));
}

TEST_F(UtilityCommandsTest, MakeDatabaseEndsWithoutCreating) {
  Open("T.QX7", MessyCatalog());
  // The sequences end at each step in turn: Esc or empty at the name, Esc or empty at the count,
  // and "n" or empty at the confirmation.
  for (const char* keys : {"\x1b", "\r", "NEW\r\x1b", "NEW\r\r", "NEW\r7\rn\r", "NEW\r7\r\r"}) {
    SCOPED_TRACE(keys);
    term.Type(keys);
    MakeDatabase(session);
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_FALSE(Exists("NEW.QX7"));
    EXPECT_EQ(session.messageLine, "");
  }
}

TEST_F(UtilityCommandsTest, MakeDatabaseRefusesTheScratchFileName) {
  Open("T.QX7", MessyCatalog());
  // Any case: the answer is upper-cased, and the lookup ignores case anyway.
  term.Type("&&temp\r&&TeMp\r\x1b");
  MakeDatabase(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(term.bells(), 2);
  EXPECT_EQ(session.messageLine,
            "Cannot use the name &&TEMP.QX7 for a database: it is the scratch file of a "
            "rebuild.  Please re-enter.");
  // The whole notice fits the message box.
  EXPECT_EQ(MessageBoxLine(1), Line("Cannot use the name &&TEMP.QX7 for a"));
  // The scratch-name notice wraps onto a third message box line and still fits.
  EXPECT_EQ(MessageBoxLine(3), Line("a rebuild.  Please re-enter."));
  EXPECT_FALSE(Exists("&&TEMP.QX7"));
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
}

// ---- switch --------------------------------------------------------------------

TEST_F(UtilityCommandsTest, SwitchOpensTheChosenCatalog) {
  Open("A.QX7", MessyCatalog());
  ASSERT_TRUE(CreateCatalog(home, "B.QX7", 3).ok());
  Put("C.QXK", "not listed");
  // The list shows only *.QX7 names, so C.QXK is left out. A.QX7 is on row 7, and one Down selects
  // B.QX7.
  term.Press(kDown);
  term.Press(kKeyEnter);
  SwitchDatabase(session);
  EXPECT_EQ(ScreenText(console.screen(), 6, 2, 15), "╒[*.QX7 Files]");
  EXPECT_EQ(ScreenText(console.screen(), 7, 3, 16), " A.QX7        ");
  EXPECT_EQ(session.settings.catalogName, "B.QX7");
  EXPECT_EQ(session.catalog.name(), "B.QX7");
  EXPECT_EQ(session.catalog.capacity(), 3);
  EXPECT_EQ(session.messageLine, "QUILLBOX is now using database B.QX7");
}

TEST_F(UtilityCommandsTest, SwitchToACatalogInUseSaysSoInASecondSentence) {
  Open("A.QX7", MessyCatalog());
  ASSERT_TRUE(CreateCatalog(home, "B.QX7", 3).ok());
  // Another program's hold on B.QX7: a lock on an open file of its own.
  const int other = ::open(File("B.QX7").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  term.Press(kDown);
  term.Press(kKeyEnter);
  SwitchDatabase(session);
  ::close(other);
  EXPECT_EQ(session.catalog.name(), "B.QX7");
  EXPECT_EQ(session.messageLine,
            "QUILLBOX is now using database B.QX7. Database B.QX7 is in use by another "
            "QuillBox; opened for reading only.");
}

TEST_F(UtilityCommandsTest, SwitchListsEveryCatalogBeyondThirty) {
  Open("A.QX7", MessyCatalog());
  // D00 to D39, each created with as many disks as its number, plus A.QX7, make 41 names. Twelve
  // rows to a column need four columns, more than the two shown at once, so the view must scroll.
  for (int k = 0; k < 40; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d.QX7", k);
    ASSERT_TRUE(CreateCatalog(home, name, k).ok());
  }
  // 41 names in 12 rows, two columns to a view: scroll to the last column.
  for (int k = 0; k < 3; ++k) term.Press(kRight);
  // After three Right presses, End selects the last name. The capacity of 39 confirms that D39.QX7
  // is the one loaded.
  term.Press(kEnd);
  term.Press(kKeyEnter);
  SwitchDatabase(session);
  EXPECT_EQ(session.settings.catalogName, "D39.QX7");
  EXPECT_EQ(session.catalog.capacity(), 39);
}

TEST_F(UtilityCommandsTest, SwitchEscOrAnUnreadableCatalogKeepsTheOpenOne) {
  Open("A.QX7", MessyCatalog());
  // Two bytes cannot load as a catalog. Esc first leaves everything as it was; then Down picks
  // BAD.QX7, and the failed load keeps the open catalog and its setting.
  Put("BAD.QX7", "xx");
  term.Press(kKeyEsc);
  SwitchDatabase(session);
  EXPECT_EQ(session.catalog.name(), "A.QX7");
  EXPECT_EQ(session.messageLine, "");

  term.Press(kDown);
  term.Press(kKeyEnter);
  SwitchDatabase(session);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine.rfind("Database BAD.QX7 is damaged", 0), 0u) << session.messageLine;
  EXPECT_EQ(session.settings.catalogName, "A.QX7");
  EXPECT_EQ(session.catalog.name(), "A.QX7");
  EXPECT_EQ(session.catalog.usedCount(), 2);
}

// A catalog under the scratch file's name in other letters (made by an
// older version) is the scratch file for the lookup: never listed, and never
// rebuilt or sorted, which would write it over itself. Nor is it ever
// emptied as the scratch file of another catalog's rebuild.
TEST_F(UtilityCommandsTest, CatalogNamedLikeTheScratchFileIsNeitherListedNorRebuilt) {
  Put("&&TEMP.QX7", MessyCatalog());
  Open("A.QX7", MessyCatalog());
  term.Press(kKeyEsc);
  SwitchDatabase(session);
  EXPECT_EQ(ScreenText(console.screen(), 7, 3, 16), " A.QX7        ");
  // Row 8 is blank: the only file listed is A.QX7, because &&TEMP.QX7 counts as the scratch file.
  EXPECT_EQ(ScreenText(console.screen(), 8, 3, 16), "              ");
  // Nor is it taken for the scratch file when another catalog is rebuilt.
  CompressData(session);
  EXPECT_EQ(session.messageLine, "Database A.QX7 compressed O.K.");
  EXPECT_EQ(Bytes("A.QX7"), MessyRebuilt(10));
  EXPECT_EQ(Bytes("&&TEMP.QX7"), MessyCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));

  Open("&&TEMP.QX7", MessyCatalog());
  // Compress and both sorts are refused alike: one bell each, the notice, the file unchanged, and
  // the catalog still open.
  for (const auto command : {CompressData, SortByDisknames, SortByFreeSpace}) {
    session.messageLine.clear();
    const int bells = term.bells();
    command(session);
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(session.messageLine,
              "Database &&TEMP.QX7 is the scratch file of a rebuild; switch to another.");
    EXPECT_EQ(Bytes("&&TEMP.QX7"), MessyCatalog());
    EXPECT_TRUE(session.catalog.isOpen());
  }
}

// ---- sorts ---------------------------------------------------------------------

std::string SortSample(const std::vector<std::string>& names, const std::vector<int>& freeK) {
  // Three disks of one file each (entries at 87, 103, 119) and an empty slot 4.
  ByteBuilder b = CatalogHeader(4);
  // The slot entry positions are 16 apart: 87, 103, 119.
  for (std::size_t k = 0; k < 3; ++k)
    SlotBytes(b, names[k], 87 + 16 * static_cast<int>(k), 1, freeK[k]);
  EmptySlots(b, 1);
  for (std::size_t k = 0; k < 3; ++k) EntryBytes(b, names[k] + ".TXT", 0);
  return b.bytes;
}

std::vector<std::string> Table(const Catalog& catalog) {
  std::vector<std::string> names;
  for (const DiskRecord& d : catalog.disks())
    names.push_back(d.diskName.substr(0, d.diskName.find_last_not_of(' ') + 1));
  return names;
}

TEST_F(UtilityCommandsTest, SortByFreeSpacePutsUnknownBetweenOneAndTwoDigits) {
  // A free space of -1 means unknown. The sorted order 5, unknown, 12 puts unknown after one-digit
  // and before two-digit values, and the empty slot sorts along with unknown.
  Open("S.QX7", SortSample({"TWELVE", "UNKNOWN", "FIVE"}, {12, -1, 5}));
  SortByFreeSpace(session);
  EXPECT_EQ(Table(session.catalog), (std::vector<std::string>{"FIVE", "UNKNOWN", "TWELVE"}));
  // The notice counts all four slots, the empty one included, though the disk table lists three
  // disks.
  EXPECT_EQ(MessageBoxLine(), Line("Sorting 4 disk names.   Please stand"));
  EXPECT_EQ(session.messageLine, "");
  // Slots 1 and 2 hold FIVE and the empty slot ("   ?" sorts with unknown).
  ByteBuilder expected = CatalogHeader(4);
  SlotBytes(expected, "FIVE", 119, 1, 5);
  SlotBytes(expected, kEmptyName, 0, 0, -1);
  SlotBytes(expected, "UNKNOWN", 103, 1, -1);
  SlotBytes(expected, "TWELVE", 87, 1, 12);
  // Only the first 86 bytes are compared, the header and the four 19-byte slots (10 + 76); the
  // entries after them are left out.
  EXPECT_EQ(Bytes("S.QX7").substr(0, 86), expected.bytes);
}

TEST_F(UtilityCommandsTest, SortByDisknamesPutsTheEmptySlotBetweenDigitsAndCapitals) {
  // The empty slot's name sorts after "2A" and before "B1", so it ends up second.
  Open("S.QX7", SortSample({"B1", "2A", "C"}, {1, 2, 3}));
  SortByDisknames(session);
  EXPECT_EQ(Table(session.catalog), (std::vector<std::string>{"2A", "B1", "C"}));
  std::vector<DiskSlot> slots;
  ASSERT_TRUE(test::ReadInto(session.catalog.ReadSlots(), slots));
  EXPECT_EQ(slots[0].diskName, FixedText("2A", 11));
  EXPECT_TRUE(slots[1].IsFree());
  EXPECT_EQ(slots[2].diskName, FixedText("B1", 11));
  // A new disk goes where the sort put the free slot.
  std::optional<std::int32_t> free;
  ASSERT_TRUE(test::ReadInto(session.catalog.FindFreeSlot(), free));
  // FindFreeSlot must return the place the sort gave the empty slot, so new disks fill that slot
  // rather than the old fourth one.
  EXPECT_EQ(free, session.catalog.SlotPosition(2));
}

// ---- free space ----------------------------------------------------------------

int Shell(const std::string& command, std::string* out = nullptr) {
  // The variable is exported in front of every command run through this helper. Output is read to
  // the end before pclose, which returns the wait status, 0 on success. A failed popen gives -1.
  FILE* pipe = ::popen(("export MTOOLS_SKIP_CHECK=1; " + command).c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  return status;
}

// The free bytes mtools reports for an image.
long long FreeBytes(const std::string& image) {
  std::string listing;
  Shell("mdir -i '" + image + "' ::", &listing);
  // Finds the last " bytes free", goes back to the start of its line, and keeps only the digits,
  // so separators are dropped. If there is no newline before it, npos + 1 wraps to 0 and the scan
  // starts at the beginning. Without the phrase the result is -1.
  const std::size_t at = listing.rfind(" bytes free");
  if (at == std::string::npos) return -1;
  std::size_t start = listing.rfind('\n', at);
  std::string digits;
  for (std::size_t k = start + 1; k < at; ++k)
    if (listing[k] >= '0' && listing[k] <= '9') digits += listing[k];
  return std::stoll(digits);
}

TEST_F(UtilityCommandsTest, ShowFreeSpaceWithAndWithoutALabel) {
  const std::string labelled = File("a.img");
  const std::string bare = File("b.img");
  // Two FAT images are built, one labelled WORK1 and one without a label. Copying a 5000-byte file
  // onto the bare image makes its free space differ from a fresh one.
  ASSERT_EQ(Shell("mkfs.fat -C -n WORK1 '" + labelled + "' 1440 >/dev/null"), 0);
  ASSERT_EQ(Shell("mkfs.fat -C '" + bare + "' 720 >/dev/null"), 0);
  ASSERT_EQ(Shell("head -c 5000 /dev/zero > '" + File("f") + "' && mcopy -i '" + bare + "' '" +
                  File("f") + "' ::F.DAT"),
            0);
  const long long freeA = FreeBytes(labelled);
  const long long freeB = FreeBytes(bare);
  ASSERT_GT(freeA, 0);
  ASSERT_GT(freeB, 0);
  // For example, 1536 bytes gives q 1 and r 512. With 2r exactly 1024 and q odd, q rounds to 2;
  // 2560 bytes keeps q at 2.
  const auto kText = [](long long bytes) {
    // Halves to even: bytes / 1024 rounded.
    long long q = bytes / 1024, r = bytes % 1024;
    if (2 * r > 1024 || (2 * r == 1024 && q % 2 == 1)) ++q;
    return std::to_string(q);
  };
  Open("T.QX7", MessyCatalog());
  session.settings.dataDrivePath = "A:\\";
  dos.MapDrive('A', labelled);
  session.messageLine = "earlier";

  // The Return answers the "Place a disk" prompt. The run stops at the next prompt, with the
  // result in the message box and the earlier message line cleared.
  term.Type("\r");
  EXPECT_TRUE(RunUntilKeysRunOut([&] { ShowFreeSpace(session); }));
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(MessageBoxLine(1), Line("Disk WORK1 has " + kText(freeA) + "K of free space"));
  EXPECT_EQ(MessageBoxLine(2), Line("on it."));
  EXPECT_TRUE(DialogLine().rfind(
                  " Place a disk in Drive A:; press Return when ready or Esc to quit.", 0) == 0)
      << DialogLine();

  dos.MapDrive('A', bare);
  term.Type("\r");
  EXPECT_TRUE(RunUntilKeysRunOut([&] { ShowFreeSpace(session); }));
  EXPECT_EQ(MessageBoxLine(1), Line("Disk <Unlabeled> has " + kText(freeB) + "K of free"));
  EXPECT_EQ(MessageBoxLine(2), Line("space on it."));
  // Esc at the prompt ends the command. No bell rings, and rows 23 to 25 show the background
  // again.
  term.Type("\x1b");
  ShowFreeSpace(session);
  EXPECT_EQ(term.bells(), 0);
  // Rows 23 to 25 show the background again.
  EXPECT_EQ(ScreenText(console.screen(), 24, 1, 3), "▓▓▓");
  // The catalog was neither read nor changed.
  EXPECT_EQ(Bytes("T.QX7"), MessyCatalog());
}

TEST_F(UtilityCommandsTest, ShowFreeSpaceOfAFolderDriveIsShownWhole) {
  // A folder on the host disk usually has more free space than 32 bits hold.
  const std::string folder = File("stick");
  std::filesystem::create_directories(folder);
  // The expected text shows the label STICK, written in this file, as the label of the folder
  // drive.
  std::ofstream(folder + "/.volume-label") << "STICK\n";
  session.settings.dataDrivePath = "A:\\";
  dos.MapDrive('A', folder);
  term.Type("\r");
  EXPECT_TRUE(RunUntilKeysRunOut([&] { ShowFreeSpace(session); }));
  struct statvfs fs {};
  ASSERT_EQ(statvfs(folder.c_str(), &fs), 0);
  // Available blocks times fragment size, in K. A tolerance of 65536 K allows for the folder's
  // free space changing between the two readings.
  const auto k = static_cast<long long>(fs.f_bavail * fs.f_frsize / 1024);
  const std::string text = MessageBoxLine(1) + MessageBoxLine(2);
  ASSERT_EQ(text.rfind("Disk STICK has ", 0), 0u) << text;
  // "Disk STICK has " is 15 characters long. stoll reads the digits that follow and stops at the
  // K.
  const long long shown = std::stoll(text.substr(15));
  // The free space may move a little between the two looks.
  EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(k), 1024.0 * 64);
}

TEST_F(UtilityCommandsTest, ShowFreeSpaceOnAnEmptyDriveIsADiskError) {
  session.settings.dataDrivePath = "B:\\";
  // A path that does not exist stands for a drive with no diskette in it.
  dos.MapDrive('B', File("no-such-diskette"));
  term.Type("\r");
  ShowFreeSpace(session);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine, "Disk error; unable to find free space.");
}

// ---- conversion ------------------------------------------------------------------

// Renames the first disk of the open catalog's file behind its back, so that a
// load shows in the disk table.
void RenameFirstDiskOnDisk(const std::string& path, const std::string& name) {
  std::string bytes = ReadAll(path);
  // Overwrites the 11-byte name field at offset 10 + 19 in the file only. The loaded table keeps
  // the old name until the catalog is read again, so a later name check shows whether a reload
  // happened.
  bytes.replace(10 + 19, 11, FixedText(name, 11));
  WriteAll(path, bytes);
}

TEST_F(UtilityCommandsTest, ConvertMakesTheNewCatalogAndReloadsTheOpenOne) {
  Open("MAIN.QX7", MessyCatalog());
  Put("OLD.QXK", OldCatalog());
  RenameFirstDiskOnDisk(File("MAIN.QX7"), "RELOADED");
  term.Press(kKeyEnter);
  ConvertToV7Format(session);
  EXPECT_EQ(Bytes("OLD.QX7"), OldCatalogConverted());
  // The .QXK source stays untouched, and the converted catalog takes the same name with .QX7.
  EXPECT_EQ(Bytes("OLD.QXK"), OldCatalog());
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(session.messageLine, "Database OLD.QXK converted O.K.");
  EXPECT_EQ(MessageBoxLine(), Line("Database OLD.QXK converted O.K."));
  EXPECT_EQ(ScreenText(console.screen(), 6, 2, 15), "╒[*.QXK Files]");
  // The catalog that was open is open again, loaded afresh.
  EXPECT_EQ(session.settings.catalogName, "MAIN.QX7");
  EXPECT_EQ(session.catalog.name(), "MAIN.QX7");
  EXPECT_TRUE(session.catalog.readFreeField());
  EXPECT_EQ(session.catalog.disks()[0].diskName, FixedText("RELOADED", 11));
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(UtilityCommandsTest, ConvertOfAnAllEmptyOldCatalogInSmallLetters) {
  Open("MAIN.QX7", MessyCatalog());
  // Six old-format slots that are all empty, under a lower-case name. The converted EMPTY.QX7 is
  // 10 + 19 × 6 = 124 bytes.
  ByteBuilder b = CatalogHeader(6);
  for (int k = 0; k < 6; ++k) OldSlotBytes(b, kEmptyName, 0, 0);
  Put("empty.qxk", b.bytes);
  term.Press(kKeyEnter);
  ConvertToV7Format(session);
  EXPECT_EQ(Bytes("EMPTY.QX7").size(), 10u + 19 * 6);
  EXPECT_EQ(session.messageLine, "Database EMPTY.QXK converted O.K.");
}

TEST_F(UtilityCommandsTest, ConvertEscInTheListChangesNothing) {
  Open("MAIN.QX7", MessyCatalog());
  Put("OLD.QXK", OldCatalog());
  RenameFirstDiskOnDisk(File("MAIN.QX7"), "NOTLOADED");
  // Esc leaves the selection help in the message box. No target is made, and there is no reload,
  // so the table still holds DISK2 rather than NOTLOADED.
  term.Press(kKeyEsc);
  ConvertToV7Format(session);
  EXPECT_EQ(MessageBoxLine(1), Line("Use direction keys to select data"));
  EXPECT_EQ(MessageBoxLine(2), Line("base for conversion; Space Bar or"));
  EXPECT_EQ(MessageBoxLine(3), Line("Enter starts conversion; Esc quits."));
  EXPECT_FALSE(Exists("OLD.QX7"));
  EXPECT_EQ(session.messageLine, "");
  // Not loaded again: the table still has the name from before.
  EXPECT_EQ(session.catalog.disks()[0].diskName, FixedText("DISK2", 11));
}

TEST_F(UtilityCommandsTest, ConvertWithoutOldCatalogsOnlySetsTheMessage) {
  Open("MAIN.QX7", MessyCatalog());
  // With no .QXK files, only the message line is set, and the screen matches the earlier snapshot
  // cell for cell.
  const Screen before = console.screen();
  ConvertToV7Format(session);
  EXPECT_EQ(session.messageLine, "Ooops! There are no *.QXK databases to convert.");
  EXPECT_EQ(ScreenDump(console.screen()), ScreenDump(before));
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(UtilityCommandsTest, ConvertNeverReplacesACatalogAndReloadsOnFailure) {
  Open("MAIN.QX7", MessyCatalog());
  Put("OLD.QXK", OldCatalog());
  // An existing OLD.QX7 is refused and kept. The open catalog is still read again, as RELOADED
  // shows.
  Put("OLD.QX7", "converted before");
  RenameFirstDiskOnDisk(File("MAIN.QX7"), "RELOADED");
  term.Press(kKeyEnter);
  ConvertToV7Format(session);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine, "Database OLD.QX7 already exists; OLD.QXK not converted.");
  EXPECT_EQ(Bytes("OLD.QX7"), "converted before");
  EXPECT_EQ(session.catalog.name(), "MAIN.QX7");
  EXPECT_EQ(session.catalog.disks()[0].diskName, FixedText("RELOADED", 11));

  // A full disk while writing: the notice, no target, the open catalog again.
  std::filesystem::remove(File("OLD.QX7"));
  RenameFirstDiskOnDisk(File("MAIN.QX7"), "AGAIN");
  term.Press(kKeyEnter);
  term.Type("\r");
  {
    // The cap makes writing the converted catalog fail. The bell count reaches 2 with the earlier
    // refusal, neither the target nor the scratch file is left behind, and the reload shows AGAIN.
    FileSizeLimit limit(400);
    ASSERT_TRUE(limit.active());
    ConvertToV7Format(session);
  }
  EXPECT_TRUE(DialogLine().rfind(
                  " Unable to build new database (disk full?).  Press Return to continue.", 0) == 0)
      << DialogLine();
  EXPECT_EQ(term.bells(), 2);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_FALSE(Exists("OLD.QX7"));
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(session.settings.catalogName, "MAIN.QX7");
  EXPECT_EQ(session.catalog.disks()[0].diskName, FixedText("AGAIN", 11));
}

TEST_F(UtilityCommandsTest, ConvertRefusesATargetNamedLikeTheScratchFile) {
  Open("MAIN.QX7", MessyCatalog());
  // Converting &&TEMP.QXK would produce &&TEMP.QX7, the scratch file's name, so the conversion is
  // refused and the source and open catalog are kept.
  Put("&&TEMP.QXK", OldCatalog());
  term.Press(kKeyEnter);
  ConvertToV7Format(session);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine,
            "Cannot use the name &&TEMP.QX7 for a database: it is the scratch file of a "
            "rebuild. &&TEMP.QXK not converted.");
  EXPECT_FALSE(Exists("&&TEMP.QX7"));
  EXPECT_FALSE(Exists("&&temp.QX7"));
  EXPECT_EQ(Bytes("&&TEMP.QXK"), OldCatalog());
  EXPECT_EQ(session.catalog.name(), "MAIN.QX7");
}

}  // namespace
}  // namespace qb
