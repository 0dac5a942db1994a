/*
 * Unit tests pin down how the catalog code vets user input: the forbidden-character scan of names
 * and labels, the parsing of a disk count typed as text, which files of a home folder are listed
 * as catalogs, and which names may be used for a catalog. Each table-driven test loops over its
 * cases under SCOPED_TRACE, so a failure shows which input broke. The listing test builds its
 * files in a TempFolder before calling ListCatalogFiles.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "catalog/catalog_files.h"
#include "catalog/catalog_test_support.h"
#include "catalog/disk_count.h"
#include "catalog/name_chars.h"

namespace qb {
namespace {

TEST(NameCharsTest, ReportsTheFirstCharacterOfTheSetFoundAnywhere) {
  struct Case {
    const char* text;
    // One-based index into kForbiddenChars of the set's first member found in the text, or 0 when
    // none is found. "AB.C" and "A?B.C" both give 1, so the set's order decides and not the text's
    // order.
    int position;
  };
  const Case cases[] = {
      {"MYDISKS", 0}, {"MY DISK", 0}, {"AB.C", 1}, {"A?B.C", 1}, {"A?B", 4},
      {"X\"", 14},    {"A=B+C", 12},  {"A\\B", 6}, {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckNameChars(c.text), c.position);
  }
}

// FAT names and labels take neither "|" nor ";" nor a control character;
// blanks, code 127 and the letters of code page 437 stay allowed.
TEST(NameCharsTest, RefusesBarSemicolonAndControlCharacters) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    char refused;  // the character the message names; 0 with none refused
    // Whether any character is refused; when false, refused is never read.
    bool any;
  };
  const Case cases[] = {
      {"A|B", '|', true},
      {"A;B", ';', true},
      {"A;B|C", '|', true},  // the set's order: "|" before ";"
      {"A|B.C", '.', true},  // the older characters first
      {"A\x01"
       "B",
       '\x01', true},
      {"TAB\tX", '\t', true},
      {"A\x1f", '\x1f', true},
      {"A\0B"s, '\0', true},
      {"A\x1f|", '|', true},
      {"A B", 0, false},
      {"A\x7f"
       "B",
       0, false},
      {"CAF\x90", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const int position = CheckNameChars(c.text);
    // ASSERT stops this case on a mismatch, so a zero position never reaches the lookup below,
    // where position - 1 would wrap as a size_t.
    ASSERT_EQ(position != 0, c.any);
    if (c.any) {
      EXPECT_EQ(kForbiddenChars[static_cast<std::size_t>(position - 1)], c.refused);
    }
  }
}

TEST(DiskCountTest, OnlyZeroToNineHundredNinetyNine) {
  struct Case {
    const char* answer;
    // nullopt marks a refused answer: surrounding blanks and leading zeros are accepted, while
    // signs, inner blanks, other characters, empty or blank-only text, and values above 999 are
    // not.
    std::optional<int> count;
  };
  const Case cases[] = {
      {"50", 50},
      {"0", 0},
      {"999", 999},
      {" 7 ", 7},
      {"007", 7},
      {"-1", std::nullopt},
      {"-99", std::nullopt},
      {"+5", std::nullopt},
      {"abc", std::nullopt},
      {"12x", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1000", std::nullopt},
      {"99999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(ParseDiskCount(c.answer), c.count);
  }
}

TEST(CatalogFilesTest, ListsEveryWritableCatalogOfTheExtension) {
  TempFolder home;
  for (const char* name : {"B.QX7", "a.qx7", "LONGNAME.QX7", "TOOLONGNAME.QX7", "OLD.QXK",
                           "X.QX7.BAK", ".QX7", "&&temp.QX7", "&&TEMP.QX7", "&&Temp.qx7", "A:B.QX7",
                           "A\\B.QX7", "A.B.QX7", "A\tB.QX7", "RO.QX7"})
    WriteAll(home / name, "x");
  // A directory carrying the extension must not be listed as a catalog.
  std::filesystem::create_directory(home / "DIR.QX7");
  ::chmod((home / "RO.QX7").c_str(), 0444);
  // More than a screenful: nothing is dropped.
  for (int k = 0; k < 40; ++k) WriteAll(home / ("C" + std::to_string(k) + ".QX7"), "");

  const std::vector<std::string> names = ListCatalogFiles(home.path(), kCatalogExtension);
  // Only B.QX7, a.qx7, LONGNAME.QX7 and the 40 C files count, so 3 + 40 = 43.
  EXPECT_EQ(names.size(), 43u);
  // "B.QX7" first and lowercase "a.qx7" last fit a byte-order sort, where uppercase letters come
  // before lowercase.
  EXPECT_EQ(names.front(), "B.QX7");
  EXPECT_EQ(names.back(), "a.qx7");
  for (const char* leftOut :
       {"TOOLONGNAME.QX7", "OLD.QXK", "X.QX7.BAK", ".QX7", "&&temp.QX7", "&&TEMP.QX7", "&&Temp.qx7",
        "A:B.QX7", "A\\B.QX7", "A.B.QX7", "A\tB.QX7", "RO.QX7", "DIR.QX7"})
    EXPECT_EQ(std::count(names.begin(), names.end(), leftOut), 0) << leftOut;
  // An eight-character stem is still accepted, and it is listed once.
  EXPECT_EQ(std::count(names.begin(), names.end(), "LONGNAME.QX7"), 1);

  // Listing by the old extension returns only OLD.QXK.
  EXPECT_EQ(ListCatalogFiles(home.path(), kOldCatalogExtension),
            std::vector<std::string>{"OLD.QXK"});
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(ListCatalogFiles(home / "missing", kCatalogExtension).empty());
}

// A catalog name is a plain 8.3 name of a file in the home: nothing that
// could lead elsewhere, and never the scratch file of a rebuild.
TEST(CatalogFilesTest, OnlyPlainNamesOfTheHomeAreCatalogNames) {
  struct Case {
    std::string name;
    bool plain;
    // A name can be plain yet unusable, as with the &&TEMP scratch name under the catalog
    // extension in any case; under .QXK it stays usable.
    bool usable;
  };
  const Case cases[] = {
      {"A.QX7", true, true},
      {"ABCDEFGH.QX7", true, true},
      {"MY DISKS.QX7", true, true},  // Make a Database allows the blank
      {"OLD", true, true},
      {"&&TEMP.QXK", true, true},
      {"&&temp.QX7", true, false},
      {"&&TEMP.QX7", true, false},
      {"&&Temp.Qx7", true, false},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {".QX7", false, false},
      {"A.", false, false},
      {"ABCDEFGHI.QX7", false, false},
      {"A.QX77", false, false},
      {"A.B.QX7", false, false},
      {"../VICTIM.QX7", false, false},
      {"..\\VICTIM.QX7", false, false},
      {"/tmp/A.QX7", false, false},
      {"A/B.QX7", false, false},
      {"C:A.QX7", false, false},
      {std::string("A\0B.QX7", 7), false, false},
      {"A\tB.QX7", false, false},
      {"A*.QX7", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainFileName(c.name), c.plain);
    const std::string why = UnusableCatalogName(c.name);
    EXPECT_EQ(why.empty(), c.usable) << why;
    if (!c.usable) {
      // rfind with start 0 matches only at the front, so this checks that the message begins with
      // the prefix.
      EXPECT_EQ(why.rfind("Cannot use the name ", 0), 0u) << why;
    }
  }
  // A hostile name is shown cut, whatever its length.
  EXPECT_EQ(UnusableCatalogName(std::string(5000, '/')),
            "Cannot use the name " + std::string(24, '/') +
                "... for a database: not a plain 8.3 file name.");
}

}  // namespace
}  // namespace qb
