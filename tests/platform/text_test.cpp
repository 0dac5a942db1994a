// The text helpers every layer shares.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace qb {
namespace {

// Only spaces count as blanks: a trailing tab stays, leading blanks stay, and text of blanks alone
// becomes empty; both functions must agree on every case.
TEST(TextTest, TrailingBlanksGoAndNothingElse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"NAME    ", "NAME"}, {"  NAME  ", "  NAME"}, {"A B ", "A B"},
      {"NAME", "NAME"},     {"    ", ""},           {"", ""},
      {"TAB\t", "TAB\t"},
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(BeforeTrailingBlanks(text), kept) << '"' << text << '"';
    EXPECT_EQ(WithoutTrailingBlanks(text), kept) << '"' << text << '"';
  }
  // The view lies in the text given.
  const std::string_view text = "AB  ";
  // BeforeTrailingBlanks returns a view into its argument rather than a copy, so the text must
  // outlive the result.
  EXPECT_EQ(BeforeTrailingBlanks(text).data(), text.data());
}

TEST(TextTest, UpperCasedChangesTheLettersAToZAlone) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"readme.txt", "README.TXT"},
      {"MiXeD 09 az AZ", "MIXED 09 AZ AZ"},
      {"@[`{~", "@[`{~"},          // the neighbours of the letters stay
      {"\x82t\xa0", "\x82T\xa0"},  // code page 437's accented letters stay
      {"", ""},
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(UpperCased(text), upper) << text;
  EXPECT_EQ(UpperCased('q'), 'Q');
  // A byte above 0x7F is returned unchanged.
  EXPECT_EQ(UpperCased('\x87'), '\x87');
}

// Zero and positive values get a blank where a minus sign would stand, so 7 and -7 both take two
// characters.
TEST(TextTest, NumberTextPutsABlankOrTheSignBefore) {
  const std::pair<long long, std::string_view> cases[] = {
      {0, " 0"},
      {7, " 7"},
      {-7, "-7"},
      {1234567890123LL, " 1234567890123"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

// RINSTR gives the 1-based position of the last occurrence, or 0 when there is none: in "abcabc"
// the last "bc" starts at index 4, so the answer is 5.
TEST(RinstrTest, LastOccurrence) {
  struct Case {
    const char* text;
    const char* pattern;
    int position;
  };
  for (const Case& c :
       {Case{"/home/u/quillbox", "/", 8}, Case{"abcabc", "bc", 5}, Case{"abc", "x", 0},
        Case{"", "/", 0}, Case{"/", "/", 1}, Case{"ab", "abc", 0}}) {
    EXPECT_EQ(RINSTR(c.text, c.pattern), c.position) << c.text;
  }
}

// MatchWildcard answers -1 for a match and 0 otherwise, compares case exactly, and matches name
// and extension parts separately: "R*" has no dot, so its empty extension rejects "README.TXT".
TEST(TextTest, MatchWildcard) {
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

TEST(TextTest, ReverseString) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "cba"}, {"", ""}, {"a", "a"}, {"ab", "ba"}, {"C:\\QB\\Q.EXE", "EXE.Q\\BQ\\:C"}};
  for (const auto& [text, reversed] : cases) {
    std::string s = text;
    // ReverseString works in place, so the copy s is what gets checked.
    ReverseString(s);
    EXPECT_EQ(s, reversed) << text;
  }
}

// DeleteChar removes the character at a 1-based position and appends a blank so the length stays;
// a position outside 1 to the length, such as 0, -1 or 4 in "abc", changes nothing.
TEST(TextTest, DeleteChar) {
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

}  // namespace
}  // namespace qb
