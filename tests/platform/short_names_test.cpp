#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/short_names.h"

namespace qb {
namespace {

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

TEST(ShortNamesTest, ValidNames) {
  const std::pair<const char*, bool> cases[] = {
      {"README.TXT", true}, {"readme.txt", true}, {"A", true},      {"12345678.123", true},
      {"$$$.&&&", true},    {"NOEXT", true},      {"A.B.C", false}, {"123456789", false},
      {"A.1234", false},    {"A.", false},        {".A", false},    {"", false},
      {"A B.TXT", false},   {"A+B", false},       {"A[1]", false},  {"\x82T\x82.TXT", true},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsShortName(name), valid) << name;
}

// A DOS name depends on its host name alone. The aliases are fixed values:
// one that changed between versions would leave catalogued names leading
// nowhere.
TEST(ShortNamesTest, EachHostNameHasItsOwnName) {
  const std::pair<const char*, const char*> cases[] = {
      {"README.TXT", "README.TXT"},
      {"readme.txt", "README.TXT"},
      {"$$$.&&&", "$$$.&&&"},
      {"CAF\xC3\x89.TXT", "CAF\x90.TXT"},  // CAFÉ.TXT in code page 437
      {"LONGFI~1.TXT", "LONGFI~1.TXT"},
      {"Report final.doc", "RE~3PAOF.DOC"},
      {"Report draft.doc", "RE~CQG9O.DOC"},
      {"Long File Name.txt", "LO~OEESV.TXT"},
      {"another.long.name.doc", "AN~50BAU.DOC"},
      {"a.tar.gz", "AT~8DR81.GZ"},
      {"x y z", "XY~IUI8E"},
      {"..odd.", "OD~O1EMP"},
      {".hidden", "HI~5CSFK"},
      {"trailing.", "TR~1R1QM"},
      {"\x01\x02", "__~A488N"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~N00ST.TXT"},  // letters code page 437 lacks
      {"\xC3\x28.txt", "_(~867PE.TXT"},                  // not UTF-8
  };
  for (const auto& [host, name] : cases) EXPECT_EQ(ShortName(host), name) << host;
}

TEST(ShortNamesTest, AliasesOfLikeNamesDifferAndAreDosNames) {
  std::set<std::string> aliases;
  for (int k = 0; k < 2000; ++k) {
    const std::string alias = ShortName("Report " + std::to_string(k) + ".doc");
    EXPECT_TRUE(IsShortName(alias)) << alias;
    aliases.insert(alias);
  }
  EXPECT_EQ(aliases.size(), 2000u);
}

TEST(ShortNamesTest, SearchPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "NOEXT", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "NOEXT", true},
      {"*", "README.TXT", false},
      {"*.txt", "README.TXT", true},
      {"READ????.*", "README.TXT", true},
      {"R?.*", "README.TXT", false},
      {"????????.???", "A.B", true},
      {"UTIL", "UTIL", true},
      {"UTIL", "UTILS", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesSearch(c.pattern, c.name), c.found) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace qb
