// Placing catalogued entries on a diskette walked again: by position while
// the lists agree, by a name that occurs once when the diskette changed.
#include "command/root_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

using Names = std::vector<std::string>;
using Flags = std::vector<bool>;

// MatchRootFiles returns one flag per catalogued name, true when it is placed on a root file of
// the listing. A DiskListing holds the names now on the diskette and the indexes of those in the
// root. When the names agree, position decides. When they differ, a whole listing places only
// names that occur once in both lists and sit in the root, and a partial one places nothing. For
// example, catalogued A, B, A against A, B, NEW, A places only B. Stored names compare without
// their trailing blanks.
TEST(MatchRootFilesTest, Cases) {
  const struct {
    const char* what;
    Names catalogued;
    DiskListing now;
    bool whole;
    Flags inRoot;
  } cases[] = {
      {"the same list: the root file, not its twin in a folder",
       {"A.TXT", "A.TXT"},
       {{"A.TXT", "A.TXT"}, {0}},
       true,
       {true, false}},
      {"the same list: an archive member is no root file",
       {"ARCH.ZIP", "X.DOC", "X.DOC"},
       {{"ARCH.ZIP", "X.DOC", "X.DOC"}, {0, 2}},
       true,
       {true, false, true}},
      {"names compare as stored, blank padded", {"A.TXT       "}, {{"A.TXT"}, {0}}, true, {true}},
      {"changed: names there once, in the root",
       {"A.TXT", "B.TXT"},
       {{"A.TXT", "B.TXT", "NEW.TXT"}, {0, 1, 2}},
       true,
       {true, true}},
      {"changed: a name catalogued twice is either file",
       {"A.TXT", "B.TXT", "A.TXT"},
       {{"A.TXT", "B.TXT", "NEW.TXT", "A.TXT"}, {0, 1, 2}},
       true,
       {false, true, false}},
      {"changed: a name the diskette now holds twice",
       {"A.TXT", "B.TXT"},
       {{"A.TXT", "B.TXT", "C.TXT", "A.TXT"}, {0, 1, 2}},
       true,
       {false, true}},
      {"changed: a name now in a folder",
       {"A.TXT", "B.TXT"},
       {{"B.TXT", "A.TXT"}, {0}},
       true,
       {false, true}},
      {"changed: a name gone", {"A.TXT", "B.TXT"}, {{"B.TXT"}, {0}}, true, {false, true}},
      {"a partial listing that agrees places by position",
       {"A.TXT", "B.TXT"},
       {{"A.TXT", "B.TXT"}, {0, 1}},
       false,
       {true, true}},
      {"a partial listing that differs places nothing",
       {"A.TXT", "B.TXT"},
       {{"A.TXT", "B.TXT", "C.TXT"}, {0, 1, 2}},
       false,
       {false, false}},
      {"nothing listed", {"A.TXT"}, {}, true, {false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchRootFiles(c.catalogued, c.now, c.whole), c.inRoot) << c.what;
  }
}

}  // namespace
}  // namespace qb
