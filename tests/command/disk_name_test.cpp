// The disk names unlabelled diskettes get from their file or folder names:
// in one add run, distinct names give distinct disk names; and a name
// known again by any name the rule can give it.
#include "command/disk_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

// DiskNamesOfRun gives each path a name of at most 11 upper-case characters without the extension,
// plus endKept: how many of the name's last characters come from the end of the file name. For
// example, IMAGE-NUMBER-001 and -002 become IMAGE-NU plus their last 3 characters, giving
// IMAGE-NU001. For the JAN and FEB reports, the fewest last characters that differ are N-FINAL and
// B-FINAL, 7 of them, placed after REPO.
TEST(DiskNameTest, DistinctFileNamesOfOneRunGiveDistinctDiskNames) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<RunDiskName> names;
  };
  const Case cases[] = {
      {"names already unique are cut to 11 as before",
       {"/x/plain.img", "/y/two words and more.img", "/z/IMAGE-NUMBER-001.img"},
       {{"PLAIN", 0}, {"TWO WORDS A", 0}, {"IMAGE-NUMBE", 0}}},
      {"numbered names keep their numbers",
       {"/a/IMAGE-NUMBER-001.img", "/a/IMAGE-NUMBER-002.img", "/b/IMAGE-NUMBER-150.img"},
       {{"IMAGE-NU001", 3}, {"IMAGE-NU002", 3}, {"IMAGE-NU150", 3}}},
      {"numbers of different lengths",
       {"DISK-NUMBER-9.img", "DISK-NUMBER-10.img"},
       {{"DISK-NUMBE9", 1}, {"DISK-NUMB10", 2}}},
      {"without numbers, the fewest last characters that differ",
       {"REPORT-2023-JAN-FINAL.doc", "REPORT-2023-FEB-FINAL.doc"},
       {{"REPON-FINAL", 7}, {"REPOB-FINAL", 7}}},
      {"a name of 11 keeps it, the longer one its number",
       {"IMAGE-NUMBE.img", "IMAGE-NUMBER-1.img"},
       {{"IMAGE-NUMBE", 0}, {"IMAGE-NUMB1", 1}}},
      {"a shortened name never meets another name of the run",
       {"IMAGE-NUMB1.img", "IMAGE-NUMBER-1.img", "IMAGE-NUMBER-2.img"},
       {{"IMAGE-NUMB1", 0}, {"IMAGE-NUM-1", 2}, {"IMAGE-NUM-2", 2}}},
      {"one file name twice, in either case, is one name",
       {"/a/disk-collection-one.img", "/b/DISK-COLLECTION-ONE.IMG"},
       {{"DISK-COLLEC", 0}, {"DISK-COLLEC", 0}}},
      {"names no end tells apart stay cut",
       {"AAAAAAAAAAAA1AAAAAAAAAAAA.img", "AAAAAAAAAAAA2AAAAAAAAAAAA.img"},
       {{"AAAAAAAAAAA", 0}, {"AAAAAAAAAAA", 0}}},
      {"a name the rule leaves nothing of",
       {"/a/\xE2\x82\xAC.img", "/a/ok.img"},
       {{"", 0}, {"OK", 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<RunDiskName> names = DiskNamesOfRun(c.paths);
    ASSERT_EQ(names.size(), c.names.size()) << c.name;
    for (std::size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(names[k].name, c.names[k].name) << c.name << ": " << c.paths[k];
      EXPECT_EQ(names[k].endKept, c.names[k].endKept) << c.name << ": " << c.paths[k];
    }
  }
}

// NameGivesDisk tells whether the disk name is one the rule could give the path: the plain cut, or
// a cut keeping some of the name's last characters. So IMAGE-NU001 and IMAGE-NUMB1 both match but
// IMAGE-NU002 does not. A path ending in / is named by its last folder, non-ASCII characters
// become one-byte codes, and an empty disk name never matches.
TEST(DiskNameTest, AnUnlabelledDisketteIsKnownByAnyNameItsFileGives) {
  struct Case {
    const char* path;
    const char* disk;
    bool gives;
  };
  const Case cases[] = {
      {"/shelf/IMAGE-NUMBER-001.img", "IMAGE-NUMBE", true},
      {"/shelf/IMAGE-NUMBER-001.img", "IMAGE-NU001", true},
      {"/shelf/IMAGE-NUMBER-001.img", "IMAGE-NUMB1", true},
      {"/shelf/IMAGE-NUMBER-001.img", "IMAGE-NU002", false},
      {"/shelf/my folder/", "MY FOLDER", true},
      {"/shelf/caf\xC3\xA9.img", "CAF\x82", true},
      {"/shelf/plain.img", "PLAIN2", false},
      {"/shelf/\xE2\x82\xAC.img", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameGivesDisk(c.path, c.disk), c.gives) << c.path << " as " << c.disk;
  }
}

}  // namespace
}  // namespace qb
