/*
 * Checks the DOS name rules: which names IsShortName accepts, the fixed alias ShortName gives each
 * host name, that aliases of like names stay distinct and valid, and how MatchesSearch applies
 * search patterns.
 */
#include "platform/short_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qb {
namespace {

// As the cases show, a name is one to eight characters, then at most one dot and one to three
// more; lower case and bytes above 0x7F pass, while a blank, "+", "[" or an empty part fails.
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
  // A host name that is already a DOS name only comes back upper-cased; any other gets two of its
  // characters, "~", five more and its last extension, with "_" for bytes that cannot be kept, so
  // "a.tar.gz" gives "AT~8DR81.GZ".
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
  // The set keeps only distinct aliases, so any two of the 2000 names that collide leave its size
  // below 2000.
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
