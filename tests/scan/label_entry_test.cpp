// Diskette labels: the label question, its checks, the write test and the
// label writer, on FAT images checked with the FAT tools and on host folders.
#include "scan/label_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "disk_session.h"
#include "platform/fat_volume.h"
#include "scan/label_writer.h"

namespace qb::test {
namespace {

// Calls the label question directly, with drive A: mapped by MakeDisk to the diskette under test.
class LabelTest : public DiskSessionTest {
 protected:
  // Builds a 720K FAT image with no label and one root file, maps it to A: and returns its host
  // path; calling it again with the same name deletes and rebuilds the image.
  std::string Unlabelled(const std::string& name = "nolabel.img") {
    return MakeDisk(DriveKind::kFat, name, {"", {{"README.TXT", "read me\r\n"}}});
  }
};

TEST_F(LabelTest, RefusedLabelsAreAskedAgain) {
  struct Case {
    const char* answer;
    const char* message;
  };
  // The first two answers show that an empty answer and one of eleven blanks are both treated as
  // having no characters.
  const Case cases[] = {
      {"", "Internal disk label must be at least 1 character long; please re-enter."},
      {"           ", "Internal disk label must be at least 1 character long; please re-enter."},
      {"a.b", "Cannot use . in a disk label.  Please re-enter."},
      // The set's own order decides: the dot comes before the question mark.
      {"A?B.C", "Cannot use . in a disk label.  Please re-enter."},
      {"X*Y", "Cannot use * in a disk label.  Please re-enter."},
      {"A=B+C", "Cannot use + in a disk label.  Please re-enter."},
      {"SAY\"HI\"", "Cannot use \" in a disk label.  Please re-enter."},
      // FAT takes neither in a label; fsck.fat would remove the label.
      {"a|b;c", "Cannot use | in a disk label.  Please re-enter."},
      {"a;b", "Cannot use ; in a disk label.  Please re-enter."},
      {"  x|y", "Cannot use | in a disk label.  Please re-enter."},
  };
  // One image serves every case; the SETLABEL call at the end of each pass clears the label, so
  // the next answer meets an unlabelled diskette again.
  const std::string disk = Unlabelled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const int bells = term.bells();
    // Two answers are queued, the refused one and then GOOD, so the question must be asked again;
    // no pending keys afterwards shows that both answers were consumed.
    term.Type(std::string(c.answer) + "\rGOOD\r");
    const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);
    EXPECT_FALSE(entry.failed);
    // The returned label is upper case and padded to 11 characters: GOOD plus 7 blanks.
    EXPECT_EQ(entry.label, "GOOD       ");
    // The refusal stays in the messageLine; the label written is the next answer.
    EXPECT_EQ(session.messageLine, c.message);
    // Bells are counted as a difference because the terminal's count carries over from pass to
    // pass.
    EXPECT_EQ(term.bells() - bells, 1);
    EXPECT_EQ(fattest::MtoolsLabel(disk), "GOOD");
    EXPECT_EQ(term.pendingKeys(), 0u);
    int result = 0;
    SETLABEL(dos, "A", "", result);
    ASSERT_EQ(result, 0);
  }
}

// A label never starts with a blank on the diskette or in the catalog; the
// FAT checker accepts what is written.
TEST_F(LabelTest, LeadingBlanksAreDropped) {
  struct Case {
    const char* answer;
    const char* label;
  };
  const Case cases[] = {
      {" ab", "AB"},
      {"   my disk", "MY DISK"},
      {"          z", "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A fresh image for each case, so no label left by an earlier answer can affect the next.
    const std::string disk = Unlabelled();
    term.Type(std::string(c.answer) + "\r");
    const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);
    ASSERT_FALSE(entry.failed);
    // The expected label padded to 11, e.g. MY DISK (7 characters) plus 4 blanks.
    std::string padded = c.label;
    padded.resize(11, ' ');
    EXPECT_EQ(entry.label, padded);
    EXPECT_EQ(fattest::MtoolsLabel(disk), c.label);
    std::string report;
    // The checker's report is printed only when it finds a fault.
    EXPECT_TRUE(fattest::FsckClean(disk, &report)) << report;
    EXPECT_EQ(term.bells(), 0);
    EXPECT_EQ(term.pendingKeys(), 0u);
  }
}

// Esc after a partly typed answer cancels with one bell; the typed text stays on the dialog line,
// and the unchanged listing shows that nothing from the write test done before the question stays
// on the diskette.
TEST_F(LabelTest, EscCancels) {
  const std::string disk = Unlabelled();
  const fattest::Listing before = fattest::MdirListing(disk);
  term.Type("PARTLY\x1b");
  const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);
  EXPECT_TRUE(entry.failed);
  EXPECT_EQ(session.messageLine, "Disk label function cancelled.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(DialogLine(), " This disk has no internal label.  Please enter it here ══► PARTLY");
  EXPECT_EQ(fattest::MtoolsLabel(disk), "");
  EXPECT_EQ(fattest::MdirListing(disk), before);
}

// The typed Abc comes back as ABC plus 8 blanks, and the FAT tools read the label back without the
// padding.
TEST_F(LabelTest, ShortLabelIsUpperCasedAndPaddedTo11) {
  const std::string disk = Unlabelled();
  term.Type("Abc\r");
  const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);
  ASSERT_FALSE(entry.failed);
  EXPECT_EQ(entry.label, "ABC        ");
  EXPECT_EQ(fattest::MtoolsLabel(disk), "ABC");
  // The root entry holds the 11 stored characters and the label attribute.
  EXPECT_NE(ReadAll(disk).find(std::string("ABC        \x08", 12)), std::string::npos);
  std::string report;
  EXPECT_TRUE(fattest::FsckClean(disk, &report)) << report;
  EXPECT_EQ(term.bells(), 0);
}

// The diskette already holds files named as write-test files 0 and 2 and a folder named as file 1;
// after labelling, the listing and the file's text must be unchanged, so the write test neither
// overwrites nor removes anything already there.
TEST_F(LabelTest, WriteTestNeverTouchesTheUsersFiles) {
  const std::string disk = MakeDisk(DriveKind::kFat, "taken.img",
                                    {"",
                                     {{"README.TXT", "r"},
                                      {WriteTestFileName(0), "mine, keep me"},
                                      {WriteTestFileName(2), "mine too"}}});
  ASSERT_EQ(Sh(disk, "mmd -i \"$IMG\" ::" + fattest::Quote(WriteTestFileName(1))), 0);
  const fattest::Listing before = fattest::MdirListing(disk);
  term.Type("KEEP\r");
  ASSERT_FALSE(EnterDiskLabel(session, kNoLabelPrompt).failed);
  EXPECT_EQ(fattest::MtoolsLabel(disk), "KEEP");
  EXPECT_EQ(fattest::MdirListing(disk), before);
  std::string text;
  // mtype prints the file's bytes into text, to prove its contents survived.
  fattest::Sh("mtype -i " + fattest::Quote(disk) + " ::" + fattest::Quote(WriteTestFileName(0)),
              &text);
  EXPECT_EQ(text, "mine, keep me");
}

// The write-protect tab, and images that are read-only by nature: an
// archival image (ImageDisk) and a compressed one.
TEST_F(LabelTest, WriteProtectedDisketteIsNotAskedFor) {
  // Every case works on this one image: the first makes it read-only, and the later ones convert
  // it into a new file with an extension, which is what the drive is mapped to.
  const std::string disk = Unlabelled();
  struct Case {
    const char* what;
    std::string script;  // $IMG is the image made; the drive gets $IMG$EXT
    const char* extension;
  };
  const Case cases[] = {
      {"the write-protect tab", "chmod 0444 \"$IMG\"", ""},
      {"an ImageDisk image", "dsktrans -itype raw -otype imd \"$IMG\" \"$IMG.imd\" >/dev/null 2>&1",
       ".imd"},
      {"a gzip image", "gzip -k \"$IMG\"", ".gz"},
  };
  int bells = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Sh(disk, c.script), 0);
    dos.MapDrive('A', disk + c.extension);
    // A checksum taken before and compared after shows that nothing at all was written to the
    // mapped file.
    const std::string before = fattest::Checksum(disk + c.extension);
    // With no keys queued, a question would find no answer, so failing here shows the refusal came
    // before asking.
    const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);  // no keys: no question
    EXPECT_TRUE(entry.failed);
    EXPECT_EQ(session.messageLine,
              "This disk is write protected.  Remove write protect and try again.");
    // The bell total rises by one per case.
    EXPECT_EQ(term.bells(), ++bells);
    EXPECT_EQ(fattest::Checksum(disk + c.extension), before);
  }
}

// The write test writes into the root: on FAT32 a chain, which here runs
// on into a file's clusters. The label is not asked for, and the message
// says why.
TEST_F(LabelTest, DamagedRootIsNotWrittenAndSaysWhy) {
  // One sector per cluster makes the 1500-byte F.TXT take 3 clusters, which the size check below
  // asserts.
  const std::string disk = temp / "fat32.img";
  ASSERT_EQ(Sh(disk, "mkfs.fat -C -F 32 -s 1 \"$IMG\" 40000 >/dev/null; mcopy -i \"$IMG\" " +
                         fattest::Quote(temp.Write("f", std::string(1500, 'f'))) + " ::F.TXT"),
            0);
  auto volume = fattest::Open(disk);
  ASSERT_NE(volume, nullptr);
  // The volume is opened only to read the geometry and is released before the image is patched.
  const FatGeometry geometry = dynamic_cast<FatVolume&>(*volume).geometry();
  volume.reset();
  const std::vector<unsigned> file = fattest::MtoolsClusters(disk, "F.TXT");
  ASSERT_EQ(file.size(), 3u);
  // In every FAT copy the root cluster's 4-byte entry is overwritten with the file's second
  // cluster number, so the root's chain runs into F.TXT's clusters; with rootCluster 2 the patch
  // lands 8 bytes into each FAT.
  for (std::uint32_t copy = 0; copy < geometry.fatCount; ++copy) {
    fattest::Patch(disk, static_cast<long>(geometry.FatOffset(copy) + geometry.rootCluster * 4),
                   fattest::Le16Bytes(file[1]) + fattest::Le16Bytes(0));
  }
  // The FAT checker must already see the damage, or the test would show nothing.
  ASSERT_FALSE(fattest::FsckClean(disk));
  dos.MapDrive('A', disk);
  const std::string before = fattest::Checksum(disk);
  const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);  // no keys: no question
  EXPECT_TRUE(entry.failed);
  EXPECT_EQ(session.messageLine,
            "This disk is damaged (the root folder of A: shares clusters with another file); "
            "nothing was written.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(fattest::Checksum(disk), before);
}

// SETLABEL is called with the current directory of A: set deep in the tree; after each write the
// directory is still \SUB\DEEP.
TEST_F(LabelTest, SetlabelWritesFromTheRootAndRestoresTheDirectory) {
  const std::string disk =
      MakeDisk(DriveKind::kFat, "dirs.img", {"OLD", {{"SUB/DEEP/X.TXT", "x"}}});
  ASSERT_EQ(dos.ChangeDirectory("A:\\SUB\\DEEP"), 0);
  const auto current = [&] {
    std::string dir;
    int length = 0;
    EXPECT_EQ(dos.CurrentDirectory("A", dir, length), 0);
    return dir.substr(0, static_cast<std::size_t>(length));
  };
  ASSERT_EQ(current(), "\\SUB\\DEEP");

  // Starting at 99 means a call that leaves result untouched cannot pass as success.
  int result = 99;
  SETLABEL(dos, "A", "NEW LABEL TOO LONG", result);
  EXPECT_EQ(result, 0);
  // Only the first 11 characters are written: NEW LABEL TOO LONG becomes NEW LABEL T.
  EXPECT_EQ(fattest::MtoolsLabel(disk), "NEW LABEL T");
  EXPECT_EQ(current(), "\\SUB\\DEEP");

  const std::string image = fattest::Checksum(disk);
  for (const char* wild : {"A*", "A?B"}) {
    SETLABEL(dos, "A", wild, result);
    EXPECT_EQ(result, -1) << wild;
  }
  // Both wildcard labels are refused with -1 and the image's checksum stays the same.
  EXPECT_EQ(fattest::Checksum(disk), image);

  SETLABEL(dos, "", "CURRENT", result);  // the current drive is A:, the first one mapped
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fattest::MtoolsLabel(disk), "CURRENT");

  // An empty label removes the label, and the FAT checker still finds the image sound.
  SETLABEL(dos, "A", "", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fattest::MtoolsLabel(disk), "");
  EXPECT_EQ(current(), "\\SUB\\DEEP");
  std::string report;
  EXPECT_TRUE(fattest::FsckClean(disk, &report)) << report;

  // B: was never mapped, so any nonzero result is accepted.
  SETLABEL(dos, "B", "NODRIVE", result);
  EXPECT_NE(result, 0);
}

// A folder label of eleven blanks counts as none, so Add/Update asks for one; the keys are Return
// for the diskette, NAMED for the label, and Esc to end.
TEST_F(LabelTest, BlankLabelCountsAsNoneAndReservedNamesAreRefused) {
  MakeDisk(DriveKind::kFolder, "blank", {"           ", {{"X.TXT", "x"}}});
  Command("\rNAMED\r\x1b");
  EXPECT_EQ(MessageBoxText(),
            "Disk NAMED added to database O.K.; QUILLBOX has put label NAMED on diskette.");
  EXPECT_EQ(ReadAll(temp / "blank/.volume-label"), "NAMED\n");

  // A FAT label is stored as it was written, in any case.
  const std::string disk =
      MakeDisk(DriveKind::kFat, "reserved.img", {"NULLNULLNUL", {{"X.TXT", "x"}}});
  // The 11 label characters followed by the label attribute byte find the root entry, and patching
  // its bytes puts lower-case letters straight into it.
  const std::size_t at = ReadAll(disk).find("NULLNULLNUL\x08");
  ASSERT_NE(at, std::string::npos);
  fattest::Patch(disk, static_cast<long>(at), "nullnullnul");
  ASSERT_EQ(fattest::MtoolsLabel(disk), "nullnullnul");
  MakeDisk(DriveKind::kFolder, "reserved", {"???????????", {{"X.TXT", "x"}}});
  const std::string before = CatalogBytes();
  // Each reserved label is refused with its own message and the catalog's bytes stay the same.
  for (const auto& [drive, label] :
       {std::pair{disk, "nullnullnul"}, std::pair{temp / "reserved", "???????????"}}) {
    SCOPED_TRACE(label);
    dos.MapDrive('A', drive);
    Command("\r");
    EXPECT_EQ(session.messageLine,
              std::string("Disk label ") + label + " is reserved; use Label Disk to change it.");
    EXPECT_EQ(CatalogBytes(), before);
  }
  // Only the diskette labelled NAMED was added.
  EXPECT_EQ(session.catalog.usedCount(), 1);
}

}  // namespace
}  // namespace qb::test
