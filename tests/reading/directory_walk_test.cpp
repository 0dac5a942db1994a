// The walk over a diskette's tree and the directory listing under it, on FAT
// images made with the FAT tools and on host folders.
#include "reading/directory_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command/extracting_notice.h"
#include "reading/list_directory.h"
#include "scan/disk_session.h"
#include "support/watchdog.h"

namespace qb::test {
namespace {

using test::Watchdog;

using Names = std::vector<std::string>;

Names Trimmed(const std::vector<std::string>& names) {
  Names out;
  for (const std::string& name : names) out.push_back(TrimRight(name));
  return out;
}

Names Trimmed(const std::vector<DisketteEntry>& entries) {
  Names out;
  for (const DisketteEntry& entry : entries) out.push_back(TrimRight(entry.name));
  return out;
}

// What a walk tells as it goes, beside the notice Add/Update shows.
class Told : public ExtractingNotice {
 public:
  using ExtractingNotice::ExtractingNotice;
  void EntryFound(const DisketteEntry& entry, const std::string& folder) override {
    found.push_back(folder + TrimRight(entry.name));
  }
  void PlaceUnreadable(const std::string& place) override { places.push_back(place); }
  Names found;
  Names places;
};

class WalkTest : public DiskSessionTest {
 protected:
  // The entries of drive A:; the places it could not read go to unreadable,
  // and without it there must be none. Each entry and place must have been
  // told as the walk met it, in its order.
  Names Walk(bool archives = false, WalkEnd end = WalkEnd::kComplete, Names* unreadable = nullptr) {
    Told told(session);
    walked = DisketteContents{};
    EXPECT_EQ(WalkDirectory(dos, "A:\\", archives, walked, told), end);
    Names found;
    for (const DisketteEntry& entry : walked.entries) {
      EXPECT_EQ(entry.name.size(), 12u) << entry.name;
      found.push_back(walked.folders.at(entry.folder) + TrimRight(entry.name));
    }
    EXPECT_EQ(told.found, found);
    EXPECT_EQ(told.places, walked.unreadable);
    if (unreadable != nullptr) {
      *unreadable = walked.unreadable;
    } else {
      EXPECT_EQ(walked.unreadable, Names{});
    }
    return Trimmed(walked.entries);
  }
  Names List(const std::string& pattern, int attribute, int mask, int* code = nullptr) {
    std::vector<std::string> names;
    const int rc = ListDirectory(dos, pattern, attribute, mask, names);
    if (code != nullptr) *code = rc;
    return Trimmed(names);
  }

  DisketteContents walked;  // what the last walk found
};

class WalkBothTest : public WalkTest, public ::testing::WithParamInterface<DriveKind> {};
INSTANTIATE_TEST_SUITE_P(Drives, WalkBothTest,
                         ::testing::Values(DriveKind::kFat, DriveKind::kFolder), KindName);

TEST_P(WalkBothTest, EveryLevelEachDirectoryAfterItsParentsFiles) {
  MakeDisk(GetParam(), "tree",
           {"TREE",
            {{"TODO.TXT", "t"},
             {"DOCS/LETTERS/OLD/LETTER.TXT", "l"},
             {"DOCS/BUDGET.TXT", "b"},
             {"DOCS/LETTERS/NEW.TXT", "n"},
             {"SRC/UTIL.C", "u"},
             {"SRC/MAIN.C", "m"},
             {"AAA.TXT", "a"}}});
  // Folders come in the drive's order: the order they were made on the FAT
  // image, name order on a host folder; both are DOCS before SRC here.
  EXPECT_EQ(Walk(), (Names{"AAA.TXT", "TODO.TXT", "BUDGET.TXT", "NEW.TXT", "LETTER.TXT", "MAIN.C",
                           "UTIL.C"}));
}

TEST_P(WalkBothTest, TreeDeeperThanTheDrivePathsReachEnds) {
  // Folders named A, 45 deep, a file in each: "A:\A\...\A\*.*" reaches the
  // 79 characters a search reads with 36 folders.
  std::vector<std::pair<std::string, std::string>> files;
  std::string folder;
  for (int depth = 0; depth < 45; ++depth) {
    files.push_back({folder + "F.TXT", "f"});
    folder += "A/";
  }
  MakeDisk(GetParam(), "deep", {"DEEP", files}, 1440);
  Watchdog watchdog(30);
  Names unreadable;
  EXPECT_EQ(Walk(false, WalkEnd::kComplete, &unreadable), Names(37, "F.TXT"));
  // The first folder it does not reach, and so none below it.
  std::string first = "A:\\";
  for (int depth = 0; depth < 37; ++depth) first += "A\\";
  EXPECT_EQ(unreadable, Names{first});
}

TEST_F(WalkTest, LinksToFoldersAreNotWalked) {
  MakeDisk(DriveKind::kFolder, "links", {"LINKS", {{"R.TXT", "r"}, {"SUB/C.TXT", "c"}}});
  std::filesystem::create_directory_symlink("..", temp / "links/SUB/UP");
  std::filesystem::create_directory_symlink(".", temp / "links/SUB/SELF");
  std::filesystem::create_symlink("C.TXT", temp / "links/SUB/D.TXT");
  Watchdog watchdog(30);
  EXPECT_EQ(Walk(), (Names{"R.TXT", "C.TXT", "D.TXT"}));
}

// A damaged FAT image whose folder holds an entry leading back to itself or
// to a folder above it: each folder is walked once, and the walk ends.
// The drive answers a folder that contains itself with a data error: the
// walk leaves it out, as any directory the drive cannot read, and names it.
TEST_F(WalkTest, FolderThatContainsItselfIsLeftOutAsUnreadable) {
  struct Case {
    const char* name;
    const char* loop;    // the entry to bend, as mtools names it
    const char* target;  // the folder it is bent to
    const char* place;
  };
  for (const Case c : {Case{"into itself", "SUB/LOOP", "SUB", "A:\\SUB\\LOOP\\"},
                       Case{"into its parent", "SUB/DEEP/BACK", "SUB", "A:\\SUB\\DEEP\\BACK\\"}}) {
    SCOPED_TRACE(c.name);
    const std::string disk =
        MakeDisk(DriveKind::kFat, "loop.img", {"LOOPY", {{"R.TXT", "r"}, {"SUB/C.TXT", "c"}}});
    ASSERT_EQ(Sh(disk,
                 "mmd -i \"$IMG\" ::SUB/DEEP; mmd -i \"$IMG\" ::SUB/LOOP; mmd -i \"$IMG\" "
                 "::SUB/DEEP/BACK"),
              0);
    // The first cluster of an entry sits at bytes 26-27 of its 32 bytes.
    std::string image = ReadAll(disk);
    const auto entry = [&](const std::string& path) {
      const std::string last = path.substr(path.rfind('/') + 1);
      const std::string stored = last + std::string(11 - last.size(), ' ') + "\x10";
      const std::size_t at = image.find(stored);
      EXPECT_NE(at, std::string::npos) << path;
      return at;
    };
    const std::size_t target = entry(c.target);
    const std::size_t loop = entry(c.loop);
    fattest::Patch(disk, static_cast<long>(loop + 26), image.substr(target + 26, 2));
    Watchdog watchdog(30);
    Names unreadable;
    EXPECT_EQ(Walk(false, WalkEnd::kComplete, &unreadable), (Names{"R.TXT", "C.TXT"}));
    EXPECT_EQ(unreadable, Names{c.place});
  }
}

// Where the folder entry stored under name (8.3, one of a kind) lies in an image.
std::size_t FolderEntryAt(const std::string& image, const std::string& name) {
  const std::string stored = (name + std::string(11, ' ')).substr(0, 11) + "\x10";
  const std::size_t at = image.find(stored);
  EXPECT_NE(at, std::string::npos) << name;
  EXPECT_EQ(image.find(stored, at + 1), std::string::npos) << name << " twice";
  return at;
}

// Bends the folder entry `from` to the clusters of the folder entry `to`
// (the first cluster sits at bytes 26-27 of an entry).
void Bend(const std::string& disk, const std::string& from, const std::string& to) {
  const std::string image = ReadAll(disk);
  fattest::Patch(disk, static_cast<long>(FolderEntryAt(image, from) + 26),
                 image.substr(FolderEntryAt(image, to) + 26, 2));
}

// Beside each folder of a chain D01\D02\...\D18, two more entries lead to
// its clusters. Followed, each would walk that folder and everything below
// it once more: three ways into D01, nine into D02, and so on. With a file
// in each folder the list outgrows what a slot counts; without, the walk
// never ends. Each folder is walked once; the entries that share its
// clusters are left out, and the folders holding them named.
TEST_F(WalkTest, EntriesSharingAFoldersClustersAreLeftOut) {
  constexpr int kLevels = 18;
  for (const bool filesInFolders : {true, false}) {
    SCOPED_TRACE(filesInFolders ? "a file in each folder" : "folders without files");
    DiskContents contents{"SHARED", {{"R.TXT", "r"}}};
    std::string path;
    std::string folders = "true";
    std::string bends;
    std::vector<std::string> levels;
    for (int k = 1; k <= kLevels; ++k) {
      char name[8];
      std::snprintf(name, sizeof name, "%02d", k);
      bends += "mmd -i \"$IMG\" ::" + path + "E" + name + " ::" + path + "G" + name + ";";
      folders += "; mmd -i \"$IMG\" ::" + path + "D" + name;
      path += std::string("D") + name + "/";
      levels.push_back(name);
      if (filesInFolders) contents.files.push_back({path + "F.TXT", "f"});
    }
    const std::string disk = MakeDisk(DriveKind::kFat, "shared.img", contents, 1440);
    if (!filesInFolders) {
      ASSERT_EQ(Sh(disk, folders), 0);
    }
    ASSERT_EQ(Sh(disk, bends), 0);
    for (const std::string& k : levels) {
      Bend(disk, "E" + k, "D" + k);
      Bend(disk, "G" + k, "D" + k);
    }
    Watchdog watchdog(30);
    Names unreadable;
    Names listed{"R.TXT"};
    if (filesInFolders) listed.resize(kLevels + 1, "F.TXT");
    EXPECT_EQ(Walk(false, WalkEnd::kComplete, &unreadable), listed);
    Names holding{"A:\\"};
    for (int k = 1; k < kLevels; ++k)
      holding.push_back(holding.back() + "D" + levels[static_cast<std::size_t>(k - 1)] + "\\");
    EXPECT_EQ(unreadable, holding);
  }
}

// Q\R leads to the clusters of P\C, whose ".." names P: R does not belong to
// Q, and C is walked once, from P.
TEST_F(WalkTest, EntryIntoAFolderOfAnotherParentIsUnreadable) {
  const std::string disk =
      MakeDisk(DriveKind::kFat, "cousin.img", {"COUSIN", {{"P/C/C.TXT", "c"}, {"Q/R/R.TXT", "r"}}});
  Bend(disk, "R", "C");
  Names unreadable;
  EXPECT_EQ(Walk(false, WalkEnd::kComplete, &unreadable), Names{"C.TXT"});
  EXPECT_EQ(unreadable, Names{"A:\\Q\\R\\"});
}

TEST_F(WalkTest, DirectoryOfMoreThan900NamesIsListedWhole) {
  DiskContents contents{"MANY", {}};
  Names expected;
  for (int k = 1000; k >= 1; --k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", k);
    contents.files.push_back({name, ""});
    expected.insert(expected.begin(), name);
  }
  MakeDisk(DriveKind::kFolder, "many", contents);
  EXPECT_EQ(Walk(), expected);
}

TEST_F(WalkTest, CataloguedFilesByAttribute) {
  const std::string disk = MakeDisk(DriveKind::kFat, "attr.img",
                                    {"ATTR",
                                     {{"PLAIN.TXT", "p"},
                                      {"NOARCH.TXT", "n"},
                                      {"HIDDEN.TXT", "h"},
                                      {"HIDNOA.TXT", "h"},
                                      {"IO.SYS", "s"},
                                      {"SYSARC.SYS", "s"},
                                      {"RDONLY.TXT", "r"},
                                      {"RDARC.TXT", "r"},
                                      {"SUB/C.TXT", "c"}}});
  ASSERT_EQ(Sh(disk,
               "mattrib -i \"$IMG\" -a ::NOARCH.TXT; mattrib -i \"$IMG\" +a +h ::HIDDEN.TXT;"
               "mattrib -i \"$IMG\" -a +h ::HIDNOA.TXT; mattrib -i \"$IMG\" -a +h +s ::IO.SYS;"
               "mattrib -i \"$IMG\" +a +s ::SYSARC.SYS; mattrib -i \"$IMG\" -a +r ::RDONLY.TXT;"
               "mattrib -i \"$IMG\" +a +r ::RDARC.TXT"),
            0);
  // Plain files and those with the archive attribute; a hidden, system or
  // read-only file without it is left out.
  EXPECT_EQ(Walk(),
            (Names{"HIDDEN.TXT", "NOARCH.TXT", "PLAIN.TXT", "RDARC.TXT", "SYSARC.SYS", "C.TXT"}));
}

// A folder's "." and ".." with every attribute bit a file search takes:
// still no files.
TEST_F(WalkTest, DotEntriesAreNoFilesWhateverTheirAttributes) {
  const std::string disk = MakeDisk(DriveKind::kFat, "dots.img", {"DOTS", {{"SUB/C.TXT", "c"}}});
  const std::string image = ReadAll(disk);
  for (const std::string dots : {".", ".."}) {
    fattest::Patch(disk, static_cast<long>(FolderEntryAt(image, dots) + 11), "\x37");
  }
  EXPECT_EQ(Walk(), Names{"C.TXT"});
}

TEST_F(WalkTest, ListDirectoryKeepsWhatTheMaskAllows) {
  const std::string disk =
      MakeDisk(DriveKind::kFat, "list.img",
               {"LIST", {{"B.TXT", "b"}, {"A.TXT", "a"}, {"H.TXT", "h"}, {"SUB/C.TXT", "c"}}});
  ASSERT_EQ(Sh(disk, "mattrib -i \"$IMG\" -a +h ::H.TXT; mattrib -i \"$IMG\" -a ::A.TXT"), 0);
  struct Case {
    const char* pattern;
    int attribute;
    int mask;
    Names names;
    int code;
  };
  const Case cases[] = {
      // The drive's order, not sorted; A.TXT has no attribute at all.
      {"A:\\*.*", 7, 32, {"B.TXT", "A.TXT"}, 18}, {"A:\\*.*", 16, 16, {"A.TXT", "SUB"}, 18},
      {"A:\\*.*", 2, 2, {"A.TXT", "H.TXT"}, 18},  {"A:\\SUB\\*.*", 16, 16, {".", ".."}, 18},
      {"A:\\SUB\\*.*", 16, 32, {"C.TXT"}, 18},    {"A:\\*.TXT", 0, 0, {"A.TXT"}, 18},
      {"A:\\NONE\\*.*", 16, 16, {}, 3},           {"", 7, 32, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    int code = 0;
    EXPECT_EQ(List(c.pattern, c.attribute, c.mask, &code), c.names);
    EXPECT_EQ(code, c.code);
  }
}

// The walk reads each directory once for both of its listings; each must be
// what its own search would give.
TEST_F(WalkTest, OneSearchServesTwoListings) {
  const std::string disk = MakeDisk(DriveKind::kFat, "two.img",
                                    {"TWO",
                                     {{"B.TXT", "b"},
                                      {"A.TXT", "a"},
                                      {"H.TXT", "h"},
                                      {"S.SYS", "s"},
                                      {"R.TXT", "r"},
                                      {"SUB/C.TXT", "c"},
                                      {"HSUB/D.TXT", "d"}}});
  ASSERT_EQ(Sh(disk,
               "mattrib -i \"$IMG\" -a +h ::H.TXT; mattrib -i \"$IMG\" -a ::A.TXT;"
               "mattrib -i \"$IMG\" +s ::S.SYS; mattrib -i \"$IMG\" -a +r ::R.TXT;"
               "mattrib -i \"$IMG\" +h ::HSUB"),
            0);
  const int pairs[][4] = {{7, 32, 16, 16}, {2, 2, 16, 32}, {0, 0, 16, 16}, {4, 4, 2, 16}};
  for (const std::string pattern : {"A:\\*.*", "A:\\SUB\\*.*", "A:\\*.TXT", "A:\\NONE\\*.*"}) {
    for (const auto& pair : pairs) {
      SCOPED_TRACE(pattern + " " + std::to_string(pair[0]) + "/" + std::to_string(pair[2]));
      int firstCode = 0, secondCode = 0;
      const Names first = List(pattern, pair[0], pair[1], &firstCode);
      const Names second = List(pattern, pair[2], pair[3], &secondCode);
      Listing a{pair[0], pair[1], {}};
      Listing b{pair[2], pair[3], {}};
      const int code = ListDirectoryTwice(dos, pattern, a, b);
      EXPECT_EQ(Trimmed(a.entries), first);
      EXPECT_EQ(Trimmed(b.entries), second);
      EXPECT_EQ(code, firstCode);
      EXPECT_EQ(code, secondCode);
    }
  }
}

TEST_F(WalkTest, ArchiveMembersFollowTheirArchiveWhenTheOptionIsOn) {
  const std::string pack = temp.MakeFolder("pack");
  temp.Write("pack/X.DOC", "x");
  temp.Write("pack/Y.DOC", "y");
  ASSERT_EQ(fattest::Sh("cd " + fattest::Quote(pack) + " && zip -q ARCH.ZIP X.DOC Y.DOC"), 0);
  MakeDisk(DriveKind::kFat, "zip.img",
           {"ZIPS",
            {{"Z.TXT", "z"},
             {"ARCH.ZIP", ReadAll(pack + "/ARCH.ZIP")},
             {"SUB/INNER.ZIP", ReadAll(pack + "/ARCH.ZIP")}}});
  EXPECT_EQ(Walk(false), (Names{"ARCH.ZIP", "Z.TXT", "INNER.ZIP"}));
  EXPECT_EQ(Walk(true),
            (Names{"ARCH.ZIP", "X.DOC", "Y.DOC", "Z.TXT", "INNER.ZIP", "X.DOC", "Y.DOC"}));
  // The last archive read is named while its members are read.
  EXPECT_EQ(MessageBoxText(), "Extracting filenames from ZIP file INNER.ZIP.");
}

// Each entry carries its folder and what its directory entry stores; a
// member, its archive. The path on the diskette follows from them.
TEST_F(WalkTest, EntriesCarryTheirPlaceAndTheirDirectoryEntry) {
  const std::string pack = temp.MakeFolder("pack");
  temp.Write("pack/X.DOC", "x");
  ASSERT_EQ(fattest::Sh("cd " + fattest::Quote(pack) + " && zip -q ARCH.ZIP X.DOC"), 0);
  const std::string zip = ReadAll(pack + "/ARCH.ZIP");
  const std::string disk =
      MakeDisk(DriveKind::kFat, "rec.img",
               {"REC", {{"TOP.TXT", std::string(700, 't')}, {"SUB/ARCH.ZIP", zip}}});
  ASSERT_EQ(Sh(disk, "mattrib -i \"$IMG\" +r ::TOP.TXT"), 0);
  EXPECT_EQ(Walk(true), (Names{"TOP.TXT", "ARCH.ZIP", "X.DOC"}));
  ASSERT_EQ(walked.entries.size(), 3u);
  const DisketteEntry& top = walked.entries[0];
  const DisketteEntry& archive = walked.entries[1];
  const DisketteEntry& member = walked.entries[2];
  EXPECT_EQ(walked.folders, (Names{"A:\\", "A:\\SUB\\"}));
  EXPECT_EQ(PathOnDiskette(walked, top), "\\TOP.TXT");
  EXPECT_EQ(PathOnDiskette(walked, archive), "\\SUB\\ARCH.ZIP");
  EXPECT_EQ(PathOnDiskette(walked, member), "\\SUB\\ARCH.ZIP");
  EXPECT_EQ(top.archive, -1);
  EXPECT_EQ(archive.archive, -1);
  EXPECT_EQ(member.archive, 1);
  EXPECT_EQ(top.size, 700u);
  EXPECT_EQ(archive.size, zip.size());
  EXPECT_EQ(top.attribute, dos::kAttrReadOnly | dos::kAttrArchive);
  EXPECT_EQ(top.firstCluster, fattest::MtoolsClusters(disk, "TOP.TXT").at(0));
  EXPECT_EQ(archive.firstCluster, fattest::MtoolsClusters(disk, "SUB/ARCH.ZIP").at(0));
  // The date and time as a search finds them.
  ASSERT_EQ(dos.FindFirst("A:\\SUB\\ARCH.ZIP", 0), 0);
  EXPECT_NE(archive.date, 0);
  EXPECT_EQ(archive.date, dos.FoundEntry().date);
  EXPECT_EQ(archive.time, dos.FoundEntry().time);
}

// Archives of folders made at each LZH header level are catalogued with the
// same member names: path and name joined, folders themselves left out.
TEST_F(WalkTest, LzhFoldersListAlikeAtEveryHeaderLevel) {
  const std::string pack = temp.MakeFolder("pack");
  temp.Write("pack/readme.txt", "r");
  temp.Write("pack/docs/installation.txt", "i");
  temp.Write("pack/src/sub/deep.h", "d");
  DiskContents disk{"LZHS", {}};
  for (const char* level : {"0", "1", "2"}) {
    const std::string name = std::string("L") + level + ".LZH";
    ASSERT_EQ(fattest::Sh("cd " + fattest::Quote(pack) + " && jlha a" + level + " " + name +
                          " readme.txt docs src/sub >/dev/null 2>&1"),
              0);
    disk.files.emplace_back(name, ReadAll(pack + "/" + name));
  }
  MakeDisk(DriveKind::kFat, "lzh.img", disk);
  session.settings.zipFilenames = -1;
  Command("\r\x1b");
  const Names members = {"readme.txt", "docs\\install", "src\\sub\\deep"};
  Names expected;
  for (const char* archive : {"L0.LZH", "L1.LZH", "L2.LZH"}) {
    expected.push_back(archive);
    expected.insert(expected.end(), members.begin(), members.end());
  }
  EXPECT_EQ(ListOf("LZHS"), expected);
}

TEST_F(WalkTest, ArchiveOptionOnAWholeDiskette) {
  const std::string pack = temp.MakeFolder("pack");
  temp.Write("pack/X.DOC", "x");
  temp.Write("pack/Y.DOC", "y");
  ASSERT_EQ(fattest::Sh("cd " + fattest::Quote(pack) + " && zip -q ARCH.ZIP X.DOC Y.DOC"), 0);
  MakeDisk(DriveKind::kFat, "zip.img",
           {"ZIPS", {{"Z.TXT", "z"}, {"ARCH.ZIP", ReadAll(pack + "/ARCH.ZIP")}}});
  session.settings.zipFilenames = -1;
  Command("\r\x1b");
  EXPECT_EQ(ListOf("ZIPS"), (Names{"ARCH.ZIP", "X.DOC", "Y.DOC", "Z.TXT"}));
  session.settings.zipFilenames = 0;
  Command("\ry\r\x1b");
  EXPECT_EQ(ListOf("ZIPS"), (Names{"ARCH.ZIP", "Z.TXT"}));
}

}  // namespace
}  // namespace qb::test
