/*
 * Table-driven tests for the drive layer's string helpers: wildcard matching against 8.3 names,
 * in-place reversal and character deletion, the fixed-width archive scan state, short-name checks
 * and aliases, directory search patterns, and drive-mapping options. Each check streams its
 * inputs, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/short_names.h"

namespace qb {
namespace {

// The expected flag is -1 for a match and 0 for none, so MatchWildcard is compared as an int, not
// a bool.
TEST(DosStringsTest, MatchWildcard) {
  struct Case {
    const char* pattern;
    const char* name;
    int flag;
  };
  const Case cases[] = {
      {"*.*", "README.TXT", -1},
      {"*.*", "A", -1},
      {"*.*", "", -1},
      {"A?.*", "A", 0},  // "?" needs a character
      {"A?.*", "AB", -1},
      {"A?.*", "AB.ZIP", -1},
      {"*.TXT", "README.DOC", 0},
      {"*.TXT", "README.TXT", -1},
      {"*.TXT", "readme.txt", 0},  // case counts
      {"README.TXT", "README.TXT", -1},
      {"README", "README.TXT", 0},
      {"README.*", "README", -1},
      {"R*", "README.TXT", 0},  // "*" without a dot leaves the extension empty
      {"R*", "README", -1},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", -1},  // a full part skips to the dot
      {"FILE.TXTX", "FILE.TXT", -1},
      {".*", "ANYTHING.EXT", -1},  // a leading dot is a name part of "*"
      {".TXT", "X.TXT", -1},
      {".TXT", "X.DOC", 0},
      {"A*B.C", "AXYZ.C", -1},  // the rest of the part after "*" is ignored
      {"??.?", "AB.C", -1},
      {"??.?", "AB.CD", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.flag) << c.pattern << " " << c.name;
  }
}

TEST(DosStringsTest, ReverseString) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "cba"}, {"", ""}, {"a", "a"}, {"ab", "ba"}, {"C:\\QB\\Q.EXE", "EXE.Q\\BQ\\:C"}};
  for (const auto& [text, reversed] : cases) {
    std::string s = text;
    // Reversal is in place; in the path case, backslashes, colon and dot simply move along with
    // the text.
    ReverseString(s);
    EXPECT_EQ(s, reversed) << text;
  }
}

TEST(DosStringsTest, DeleteChar) {
  struct Case {
    const char* text;
    int position;
    const char* result;
  };
  // Positions are 1-based and the string keeps its length: removing 'x' at 1 from "xAdd" gives
  // "Add ". Positions 0, -1 or past the end (4 in "abc") leave the text as it is, and so does an
  // empty string.
  const Case cases[] = {
      {"xAdd", 1, "Add "}, {"abc", 3, "ab "}, {"abc", 4, "abc"}, {"abc", 0, "abc"},
      {"abc", -1, "abc"},  {"abc", 2, "ac "}, {"", 1, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    DeleteChar(s, c.position);
    EXPECT_EQ(s, c.result) << c.text << " " << c.position;
  }
}

TEST(DosStringsTest, ArchiveState) {
  DosServices dos;
  const ArchiveScanState initial = dos.LoadArchiveState();
  EXPECT_EQ(initial.handle, 0);
  // Before any save, the pattern is 12 spaces and the header 128 spaces.
  EXPECT_EQ(initial.pattern, std::string(12, ' '));
  EXPECT_EQ(initial.header, std::string(128, ' '));
  // The header is 204 bytes, so only 128 are kept: the 4 signature bytes and 124 'h'.
  dos.SaveArchiveState(7, 3, "*.*", std::string("PK\3\4", 4) + std::string(200, 'h'));
  const ArchiveScanState saved = dos.LoadArchiveState();
  EXPECT_EQ(saved.handle, 7);
  EXPECT_EQ(saved.kind, 3);
  EXPECT_EQ(saved.pattern, "*.*         ");
  EXPECT_EQ(saved.header, std::string("PK\3\4", 4) + std::string(124, 'h'));
  // A shorter header overwrites only its leading bytes, so "\3\4" from the earlier save remains.
  // The 16-character pattern is cut to 12.
  dos.SaveArchiveState(8, 1, "TOOLONGPATTERN.X", "ab");
  EXPECT_EQ(dos.LoadArchiveState().pattern, "TOOLONGPATTE");
  EXPECT_EQ(dos.LoadArchiveState().header.substr(0, 4), std::string("ab\3\4", 4));
}

TEST(ShortNamesTest, ValidNames) {
  // Up to eight name and three extension characters are accepted, including '$', '&', lowercase
  // and high bytes. A second dot, an empty part, a space, '+' or brackets are rejected.
  const std::pair<const char*, bool> cases[] = {
      {"README.TXT", true}, {"readme.txt", true}, {"A", true},       {"12345678.123", true},
      {"$$$.&&&", true},    {"NOEXT", true},      {"A.B.C", false},  {"123456789", false},
      {"A.1234", false},    {"A.", false},        {".A", false},     {"", false},
      {"A B.TXT", false},   {"A+B", false},       {"A[1]", false},   {"\x82T\x82.TXT", true},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsShortName(name), valid) << name;
}

TEST(ShortNamesTest, AliasesAreUniqueAndKeepRealNames) {
  const std::vector<std::string> hosts = {"AAAAAA~1.TXT", "aaaaaaaaa.txt", "aaaaaaaab.txt",
                                          "x y z", "..odd.", "a.tar.gz", "\x01\x02"};
  // "AAAAAA~1.TXT" is already short and kept, so the next aliases take ~2 and ~3. Inner dots and
  // spaces drop from the stem, the last extension stays, and control bytes become '_'.
  EXPECT_EQ(ShortNames(hosts),
            (std::vector<std::string>{"AAAAAA~1.TXT", "AAAAAA~2.TXT", "AAAAAA~3.TXT", "XYZ~1",
                                      "ODD~1", "ATAR~1.GZ", "__~1"}));
  // Past nine, the stem shrinks to make room for the number.
  std::vector<std::string> many;
  // All twelve names share the stem "LONGNAME", so the numbers run from ~1 to ~12.
  for (int i = 0; i < 12; ++i) many.push_back("longname" + std::to_string(100 + i) + ".dat");
  const std::vector<std::string> names = ShortNames(many);
  EXPECT_EQ(names[8], "LONGNA~9.DAT");
  // "LONGN" plus "~10" keeps the stem at eight characters.
  EXPECT_EQ(names[9], "LONGN~10.DAT");
  EXPECT_EQ(names[11], "LONGN~12.DAT");
}

TEST(ShortNamesTest, SearchPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"*.*", "README.TXT", true}, {"*.*", "NOEXT", true},      {"*.*", ".", true},
      {"*.*", "..", true},         {"*", "NOEXT", true},         {"*", "README.TXT", false},
      {"*.txt", "README.TXT", true}, {"READ????.*", "README.TXT", true},
      {"R?.*", "README.TXT", false}, {"????????.???", "A.B", true}, {"UTIL", "UTIL", true},
      {"UTIL", "UTILS", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesSearch(c.pattern, c.name), c.found) << c.pattern << " " << c.name;
  }
}

TEST(DriveOptionTest, Parse) {
  char letter = 0;
  std::string path;
  // The letter is upper-cased, and the path is everything after the first '='.
  EXPECT_TRUE(ParseDriveOption("a=/srv/floppy", letter, path));
  EXPECT_EQ(letter, 'A');
  EXPECT_EQ(path, "/srv/floppy");
  EXPECT_TRUE(ParseDriveOption("C=disk=2.img", letter, path));
  EXPECT_EQ(path, "disk=2.img");
  for (const char* bad : {"", "A", "A=", "1=/x", "AB=/x", "=/x"}) {
    EXPECT_FALSE(ParseDriveOption(bad, letter, path)) << bad;
  }
}

}  // namespace
}  // namespace qb
