#include "reading/archive_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "reading/archive_fixtures.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {
namespace {

using test::Watchdog;

using test::ArcHeader;
using test::kArcEnd;
using test::Le16;
using test::LzhLevel0Header;
using test::LzhLevel2Header;
using test::ZipCentralEntry;
using test::ZipDataDescriptor;
using test::ZipEndRecord;
using test::ZipLocalHeader;

std::vector<std::string> Padded(std::initializer_list<std::string> names) {
  std::vector<std::string> padded;
  for (std::string name : names) {
    name.resize(12, ' ');
    padded.push_back(name);
  }
  return padded;
}

class ArchiveReaderTest : public ::testing::Test {
 protected:
  ArchiveReaderTest() { dos.MapDrive('A', dir.path()); }

  std::vector<std::string> List(const std::string& name) {
    return ListArchiveMembers(dos, "A:\\" + name);
  }
  void Run(const std::string& command) {
    ASSERT_EQ(test::RunIn(dir.path(), command), 0) << command;
  }
  void WriteSources() {
    dir.Write("readme.txt", "hello\n");
    dir.Write("src/main.c", "int main() { return 0; }\n");
    dir.Write("docs/installation.txt", std::string(300, 'i'));
    dir.Write("FILE.TXT", "hello\n");
    std::string numbers;
    for (int i = 0; i < 400; ++i) numbers += std::to_string(i) + "\n";
    dir.Write("NUMS.TXT", numbers);
  }

  TempFolder dir;
  DosServices dos;
};

// A 12-character window of the name, as the catalog keeps it.
TEST_F(ArchiveReaderTest, ZipToolArchivesListEveryMemberInArchiveOrder) {
  WriteSources();
  const std::string members = "readme.txt src/main.c docs/installation.txt";
  const auto expected = Padded({"readme.txt", "src/main.c", "docs/install"});
  struct Case {
    const char* file;
    std::string command;
  };
  for (const Case& c : {
           Case{"PLAIN.ZIP", "zip -q PLAIN.ZIP " + members},
           Case{"STORED.ZIP", "zip -q -0 STORED.ZIP " + members},
           // Sizes after the data: the walk goes on through the central directory.
           Case{"DESC.ZIP", "zip -q -fd DESC.ZIP " + members},
           Case{"STREAM.ZIP", "zip -q - " + members + " | cat > STREAM.ZIP"},
           Case{"MIXED.ZIP",
                "zip -q MIXED.ZIP readme.txt && zip -q -fd MIXED.ZIP src/main.c "
                "docs/installation.txt"},
       }) {
    Run(c.command);
    EXPECT_EQ(List(c.file), expected) << c.command;
  }
}

TEST_F(ArchiveReaderTest, ZipOfStandardInputWithUnknownLocalSizes) {
  // Zip writes -1 sizes and a Zip64 extra field into the local header when it
  // reads standard input into a pipe; the central directory has the sizes.
  dir.Write("in.txt", "hello\n");
  Run("zip -q < in.txt | cat > PIPE.ZIP");
  ASSERT_EQ(static_cast<unsigned char>(ReadAll(dir / "PIPE.ZIP")[18]), 0xff);
  EXPECT_EQ(List("PIPE.ZIP"), Padded({"-"}));
}

TEST_F(ArchiveReaderTest, ArchivesOfMoreThan500MembersAreListedWhole) {
  Run("for i in $(seq -w 1 620); do echo $i > M$i.TXT; done");
  std::vector<std::string> expected;
  for (int i = 1; i <= 620; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d.TXT", i);
    expected.push_back(Padded({name})[0]);
  }
  Run("zip -q BIG.ZIP M*.TXT");
  EXPECT_EQ(List("BIG.ZIP"), expected);
  Run("zip -q -fd BIGDESC.ZIP M*.TXT");
  EXPECT_EQ(List("BIGDESC.ZIP"), expected);
  Run("arc a BIG.ARC M*.TXT");
  EXPECT_EQ(List("BIG.ARC"), expected);
}

TEST_F(ArchiveReaderTest, ArcAndPakArchives) {
  WriteSources();
  Run("arc a T.ARC FILE.TXT NUMS.TXT");
  std::string arc = ReadAll(dir / "T.ARC");
  ASSERT_GT(arc.size(), 29u);
  EXPECT_EQ(List("T.ARC"), Padded({"FILE.TXT", "NUMS.TXT"}));
  // PAK is ARC with methods of its own (10 crushed, 11 distilled): the walk
  // takes them as full headers like every method but 1.
  std::size_t firstSize = 0;
  for (std::size_t i = 4; i-- > 0;)
    firstSize = firstSize * 256 + static_cast<unsigned char>(arc[15 + i]);
  const std::size_t second = 29 + firstSize;
  ASSERT_EQ(arc[second], '\x1a');
  for (const char method : {'\x0a', '\x0b'}) {
    arc[second + 1] = method;
    dir.Write("T.PAK", arc);
    EXPECT_EQ(List("T.PAK"), Padded({"FILE.TXT", "NUMS.TXT"})) << int(method);
  }
}

// Every header level lists an archive alike: a member's name is its path and
// name joined with a backslash (cut to 12 characters), and a folder's own entry is
// no member.
TEST_F(ArchiveReaderTest, LzhArchivesOfEveryHeaderLevel) {
  WriteSources();
  dir.Write("src/sub/deep.h", "#define DEEP 1\n");
  const std::string files = "readme.txt src/main.c docs/installation.txt";
  const auto named = Padded({"readme.txt", "src\\main.c", "docs\\install"});
  // Folders added whole hold one entry each, so the archive order is fixed.
  const std::string folders = "readme.txt docs src/sub";
  const auto walked = Padded({"readme.txt", "docs\\install", "src\\sub\\deep"});
  struct Case {
    std::string command;
    std::string file;
    std::vector<std::string> names;
  };
  std::vector<Case> cases;
  for (const char* level : {"0", "1", "2"}) {
    cases.push_back({std::string("jlha a") + level + " F" + level + ".LZH " + files,
                     std::string("F") + level + ".LZH", named});
    cases.push_back({std::string("jlha a") + level + " D" + level + ".LZH " + folders,
                     std::string("D") + level + ".LZH", walked});
  }
  // The archiver's own default level.
  cases.push_back({"jlha a L.LZH readme.txt docs/installation.txt NUMS.TXT", "L.LZH",
                   Padded({"readme.txt", "docs\\install", "NUMS.TXT"})});
  for (const Case& c : cases) {
    Run(c.command);
    const std::string bytes = ReadAll(dir / c.file);
    ASSERT_GT(bytes.size(), 21u) << c.command;
    if (c.command[6] != ' ') {
      EXPECT_EQ(bytes[20], c.command[6] - '0') << c.command << ": the header level made";
    }
    if (c.file[0] == 'D') {
      EXPECT_NE(bytes.find("-lhd-"), std::string::npos) << c.command << ": no folder entry";
    }
    EXPECT_EQ(List(c.file), c.names) << c.command;
  }
}

struct ByteCase {
  const char* file;
  std::string bytes;
  std::vector<std::string> names;
};

std::string ThreeZipMembersWithDescriptors() {
  std::string bytes;
  std::string directory;
  int count = 0;
  for (const char* name : {"X.DOC", "Y.DOC", "Z.DOC"}) {
    const std::string data(static_cast<std::size_t>(10 + count), 'd');
    directory += ZipCentralEntry(name, bytes.size(), data.size(), 8);
    bytes += ZipLocalHeader(name, 0, 8) + data + ZipDataDescriptor(data.size());
    ++count;
  }
  return bytes + directory + ZipEndRecord(count, directory.size(), bytes.size());
}

TEST_F(ArchiveReaderTest, HandMadeArchives) {
  const std::string fortyOne =
      ArcHeader("FILE.TXT", 2, 10) + std::string(10, 'x') + std::string(kArcEnd);
  ASSERT_EQ(fortyOne.size(), 41u);
  const std::string wide = LzhLevel2Header("first.txt", 4, 256);
  ASSERT_EQ(wide.size(), 256u);
  ASSERT_EQ(wide[0], '\0');  // the size word's low byte
  // The cases share one DosServices: each archive is read after another's
  // windows, none of whose bytes may show in its names.
  for (const ByteCase& c : {
           ByteCase{"ONE.ARC", fortyOne, Padded({"FILE.TXT"})},
           ByteCase{"OLD.ARC",
                    ArcHeader("A.TXT", 1, 5) + "aaaaa" + ArcHeader("B.TXT", 8, 3) + "bbb" +
                        std::string(kArcEnd),
                    Padded({"A.TXT", "B.TXT"})},
           ByteCase{"MARK.ARC",
                    ArcHeader("A.TXT", 2, 1) + "a" + std::string(kArcEnd) +
                        ArcHeader("B.TXT", 2, 1) + "b",
                    Padded({"A.TXT"})},
           ByteCase{"NOEND.ARC", ArcHeader("A.TXT", 2, 1) + "a", Padded({"A.TXT"})},
           ByteCase{"FULL.ARC", ArcHeader("ABCDEFGHIJKLM", 2, 0) + std::string(kArcEnd),
                    Padded({"ABCDEFGHIJKL"})},
           ByteCase{"END.LZH",
                    LzhLevel0Header("A.TXT", 3) + "aaa" + LzhLevel0Header("B.TXT", 2) + "bb" +
                        std::string(1, '\0') + LzhLevel0Header("C.TXT", 1) + "c",
                    Padded({"A.TXT", "B.TXT"})},
           // A level-2 size word of 256 starts with a 0 byte, which is no end mark.
           ByteCase{"WIDE.LZH",
                    wide + "1234" + LzhLevel2Header("second.txt", 2) + "22" + std::string(1, '\0'),
                    Padded({"first.txt", "second.txt"})},
           // Folder parts stored apart by 0xFF, the last without one after it.
           ByteCase{"FOLDER.LZH",
                    LzhLevel2Header("b.c", 1, 0,
                                    "a\xff"
                                    "sub") +
                        "1" + std::string(1, '\0'),
                    Padded({"a\\sub\\b.c"})},
           // No central directory: the walk ends when the next read finds nothing.
           ByteCase{
               "LONGNAME.ZIP",
               ZipLocalHeader("docs/installation.txt", 4) + "dddd" + ZipLocalHeader("b", 1) + "b",
               Padded({"docs/install", "b"})},
           ByteCase{"DESC.ZIP", ThreeZipMembersWithDescriptors(),
                    Padded({"X.DOC", "Y.DOC", "Z.DOC"})},
           ByteCase{"CUT.ZIP", ZipLocalHeader("abcdefghij", 0).substr(0, 35), Padded({"abcde"})},
           ByteCase{"DATA.ZIP", "This is not a ZIP archive.\r\n", {}},
           ByteCase{"EMPTY.ARC", "", {}},
           ByteCase{"ZIPPED.LZH", ZipLocalHeader("A.TXT", 0), {}},
           ByteCase{"NONE.ARC", std::string(kArcEnd), {}},
       }) {
    dir.Write(c.file, c.bytes);
    EXPECT_EQ(List(c.file), c.names) << c.file;
  }
}

// Archive headers are outside input: sizes that point back, stand still or
// wrap past the 32-bit positions end the list instead of walking forever.
TEST_F(ArchiveReaderTest, HostileHeadersEndTheList) {
  const Watchdog watchdog(20);
  const std::string arcA = ArcHeader("A.TXT", 2, 5) + "aaaaa";
  const std::string lzhA = LzhLevel0Header("A.TXT", 2) + "aa";
  const std::string zipA = ZipLocalHeader("A.TXT", 2) + "aa";
  std::string noExtensions = LzhLevel2Header("A.TXT", 0);
  noExtensions.replace(24, 2, Le16(0));
  for (const ByteCase& c : {
           ByteCase{"STILL.ARC", ArcHeader("A.TXT", 2, -29), Padded({"A.TXT"})},
           ByteCase{"BACK.ARC",
                    arcA + ArcHeader("B.TXT", 2, -static_cast<std::int64_t>(arcA.size()) - 29),
                    Padded({"A.TXT", "B.TXT"})},
           ByteCase{"WRAP.ARC", arcA + ArcHeader("B.TXT", 2, 0x7ffffff0) + arcA,
                    Padded({"A.TXT", "B.TXT"})},
           ByteCase{"STILL.LZH", LzhLevel0Header("A.TXT", -29) + "a", Padded({"A.TXT"})},
           ByteCase{"BACK.LZH", lzhA + LzhLevel0Header("B.TXT", -60), Padded({"A.TXT", "B.TXT"})},
           ByteCase{"WRAP.LZH", LzhLevel2Header("A.TXT", 0x7fffffff) + lzhA, Padded({"A.TXT"})},
           ByteCase{"STILL.ZIP", ZipLocalHeader("A.TXT", -35), Padded({"A.TXT"})},
           ByteCase{"BACK.ZIP", zipA + ZipLocalHeader("B.TXT", -80), Padded({"A.TXT", "B.TXT"})},
           // A name length of 65535 reads as -1.
           ByteCase{"NEGNAME.ZIP", ZipLocalHeader("A.TXT", 0, 0, 0xffff, 0) + "0123456789",
                    Padded({"A.TXT0123456"})},
           ByteCase{"NEGEXTRA.ZIP", zipA + ZipLocalHeader("B.TXT", 2, 0, 5, 0xffc0) + zipA,
                    Padded({"A.TXT", "B.TXT"})},
           // Windows too short for their sizes.
           ByteCase{"SHORT.ARC",
                    "\x1a\x02"
                    "ABCDEFGH",
                    Padded({"ABCDEFGH"})},
           ByteCase{"SHORT.LZH", LzhLevel2Header("A.TXT", 0).substr(0, 24), Padded({""})},
           // A level-2 header without extension headers has no name.
           ByteCase{"NOEXT.LZH", noExtensions + LzhLevel2Header("B.TXT", 0) + std::string(1, '\0'),
                    Padded({"", "B.TXT"})},
       }) {
    dir.Write(c.file, c.bytes);
    EXPECT_EQ(List(c.file), c.names) << c.file;
  }
}

TEST_F(ArchiveReaderTest, HostileDataDescriptorArchivesEndAfterTheMember) {
  const Watchdog watchdog(20);
  const std::string a = ZipLocalHeader("A.TXT", 0, 8) + "aa" + ZipDataDescriptor(2);
  const std::string directory = ZipCentralEntry("A.TXT", 0, 2, 8);
  // A central entry whose lengths are negative, so stepping over it would go back.
  std::string negativeExtra = ZipCentralEntry("B.TXT", 999, 2, 8);
  negativeExtra.replace(30, 2, Le16(0xff00));
  // A's header is 35 bytes, the fake entries 51 and 50: B's header is at 136.
  const std::string fakes = ZipCentralEntry("B.TXT", 136, 2, 8) + ZipCentralEntry("EVIL", 0, 0, 0);
  const std::string behind = ZipLocalHeader("A.TXT", fakes.size()) + fakes +
                             ZipLocalHeader("B.TXT", 0, 8) + "bb" + ZipDataDescriptor(2) +
                             ZipEndRecord(1, 51, 35);
  for (const ByteCase& c : {
           ByteCase{"NODIR.ZIP", a, Padded({"A.TXT"})},
           ByteCase{"FARDIR.ZIP", a + directory + ZipEndRecord(1, directory.size(), 0x7fffff00),
                    Padded({"A.TXT"})},
           ByteCase{"NOENTRY.ZIP",
                    a + negativeExtra + ZipEndRecord(1, negativeExtra.size(), a.size()),
                    Padded({"A.TXT"})},
           // The directory says the member after B lies behind it, inside A's data.
           ByteCase{"BEHIND.ZIP", behind, Padded({"A.TXT", "B.TXT"})},
           ByteCase{"BACKDIR.ZIP",
                    a + ZipCentralEntry("A.TXT", 0, 2, 8) + negativeExtra +
                        ZipEndRecord(2, directory.size() + negativeExtra.size(), a.size()),
                    Padded({"A.TXT", "B.TXT"})},
       }) {
    dir.Write(c.file, c.bytes);
    EXPECT_EQ(List(c.file), c.names) << c.file;
  }
}

TEST_F(ArchiveReaderTest, NameWithoutDotTriesEachArchiveExtension) {
  const std::string zip = ZipLocalHeader("FROMZIP", 0);
  const std::string lzh = LzhLevel0Header("FROMLZH", 0) + std::string(1, '\0');
  const std::string arc = ArcHeader("FROMARC", 2, 0) + std::string(kArcEnd);
  const std::string pak = ArcHeader("FROMPAK", 2, 0) + std::string(kArcEnd);
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* asked;
    std::vector<std::string> names;
  };
  for (const Case& c : {
           Case{{{"XZIP", zip}}, "XZIP", Padded({"FROMZIP"})},
           Case{{{"XZIP", zip}, {"XZIP.LZH", lzh}}, "XZIP", Padded({"FROMLZH"})},
           Case{{{"XZIP.ZIP", zip}, {"XZIP.LZH", lzh}}, "XZIP", Padded({"FROMZIP"})},
           Case{{{"XZIP.PAK", pak}, {"XZIP.ARC", arc}}, "XZIP", Padded({"FROMARC"})},
           Case{{{"XZIP.PAK", pak}}, "xzip", Padded({"FROMPAK"})},
           Case{{{"XARC", arc}}, "XARC", Padded({"FROMARC"})},
           Case{{{"XLZH", zip}}, "XLZH", {}},
           // A dot anywhere in the name, path included, stops the probing.
           Case{{{"SUB.D/XZIP", zip}, {"SUB.D/XZIP.LZH", lzh}}, "SUB.D\\XZIP", Padded({"FROMZIP"})},
       }) {
    TempFolder scratch;
    DosServices drives;
    drives.MapDrive('A', scratch.path());
    for (const auto& [name, bytes] : c.files) scratch.Write(name, bytes);
    EXPECT_EQ(ListArchiveMembers(drives, std::string("A:\\") + c.asked), c.names) << c.asked;
  }
}

TEST_F(ArchiveReaderTest, ReaderResultsAndNameBuffer) {
  dir.Write("ONE.ARC", ArcHeader("FILE.TXT", 2, 10) + std::string(10, 'x') + std::string(kArcEnd));
  ArchiveScan scan(dos);
  int result = 0;
  FINDNEXA(scan, result);
  EXPECT_EQ(result, archive::kNotOpen);

  FINDFIRA(scan, "A:\\one.arc", "*.*", result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(dos.TellHandle(scan.handle()), 1);
  std::string small = "abc";
  int length = 0;
  GETNAMEA(scan, small, length);
  EXPECT_EQ(small, "FIL");
  EXPECT_EQ(length, 8);
  std::string wide(20, '#');
  GETNAMEA(scan, wide, length);
  EXPECT_EQ(wide, "FILE.TXT" + std::string(12, '#'));
  FINDNEXA(scan, result);
  EXPECT_EQ(result, archive::kNoMember);
  CLOSEA(scan);
  // Closed for good: nothing can reach the old handle number again.
  EXPECT_EQ(scan.handle(), 0);
  result = 0;
  FINDNEXA(scan, result);
  EXPECT_EQ(result, archive::kNotOpen);

  FINDFIRA(scan, "A:\\MISSING.ZIP", "*.*", result);
  EXPECT_EQ(result, dos::kFileNotFound);
  EXPECT_EQ(scan.handle(), 0);
  CLOSEA(scan);
  FINDFIRA(scan, "A:\\ONE.TXT", "*.*", result);
  EXPECT_EQ(result, archive::kNoMember);
  EXPECT_EQ(scan.handle(), 0);
  CLOSEA(scan);
}

// The record as the procedures leave it: a pattern of 12 characters, cut or
// padded; the header window of 128 bytes, a shorter one padded with blanks.
TEST_F(ArchiveReaderTest, TheRecordKeepsPatternAndHeaderAtTheirSizes) {
  const std::string arc =
      ArcHeader("FILE.TXT", 2, 10) + std::string(10, 'x') + std::string(kArcEnd);
  dir.Write("ONE.ARC", arc);
  ArchiveScan scan(dos);
  EXPECT_EQ(scan.handle(), 0);
  EXPECT_EQ(scan.pattern(), std::string(12, ' '));
  EXPECT_EQ(scan.header(), std::string(128, ' '));
  int result = 0;
  FINDFIRA(scan, "A:\\ONE.ARC", "*.*", result);
  ASSERT_EQ(result, 0);
  EXPECT_NE(scan.handle(), 0);
  EXPECT_EQ(scan.kind(), archive::kArcOrPak);
  EXPECT_EQ(scan.pattern(), "*.*         ");
  EXPECT_EQ(scan.header(), arc + std::string(128 - arc.size(), ' '));
  // Opening again closes what was open: the handle number is free again
  // (the lowest free one is given).
  const int first = scan.handle();
  FINDFIRA(scan, "A:\\ONE.ARC", "TOOLONGPATTERN.X", result);
  EXPECT_EQ(scan.pattern(), "TOOLONGPATTE");
  EXPECT_EQ(scan.handle(), first);
  CLOSEA(scan);
  dir.Write("BIG.ZIP", ZipLocalHeader("A.TXT", 300) + std::string(300, 'a'));
  FINDFIRA(scan, "A:\\BIG.ZIP", "*.*", result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(scan.header().size(), 128u);
}

TEST_F(ArchiveReaderTest, WalkKeepsTheHandleOnTheCurrentHeader) {
  const std::string a = ArcHeader("A.DOC", 2, 3) + "aaa";
  const std::string b = ArcHeader("B.TXT", 1, 4) + "bbbb";
  const std::string c = ArcHeader("C.DOC", 2, 0);
  const std::string d = ArcHeader("D.TXT", 2, 1) + "d";
  dir.Write("MIX.ARC", a + b + c + d + std::string(kArcEnd));
  ArchiveScan scan(dos);
  int result = 0;
  FINDFIRA(scan, "A:\\MIX.ARC", "*.TXT", result);
  ASSERT_EQ(result, 0);
  const int handle = scan.handle();
  std::string name(12, ' ');
  int length = 0;
  GETNAMEA(scan, name, length);
  EXPECT_EQ(name, "B.TXT       ");
  EXPECT_EQ(dos.TellHandle(handle), static_cast<std::int32_t>(a.size()) + 1);
  FINDNEXA(scan, result);
  ASSERT_EQ(result, 0);
  GETNAMEA(scan, name, length);
  EXPECT_EQ(name, "D.TXT       ");
  EXPECT_EQ(dos.TellHandle(handle), static_cast<std::int32_t>(a.size() + b.size() + c.size()) + 1);
  FINDNEXA(scan, result);
  EXPECT_EQ(result, archive::kNoMember);
  CLOSEA(scan);
}

}  // namespace
}  // namespace qb
