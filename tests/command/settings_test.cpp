/*
 * Tests the one-line settings file quillbox.cfg kept in a home folder. WriteSettings turns a
 * Settings into 18 comma-separated values ending in CRLF and returns 0 or an errno value.
 * ReadSettings loads that file and gives the defaults when it is missing or unreadable, and
 * ParseSettings reads such text directly. In order, the fields are the catalog name, the menu,
 * data, data highlight, dialog, dialog highlight and menu hot key colour pairs as foreground then
 * background, the data drive, background character, body lines per page, report type and archive
 * option. printLinesPerPage is never written but derived as bodyLinesPerPage + 7.
 */
#include "command/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

#include "catalog/catalog_test_support.h"

namespace qb {
namespace {

const std::string kDefaultLine =
    "\"SAMPLE.QX7\",15,1,15,4,14,2,0,5,15,3,12,1,\"A:\\\",178,53,1,0\r\n";

// WriteSettings returns 0 on success and must leave no second file in the folder.
TEST(SettingsFileTest, DefaultsWriteExactlyTheKnownLine) {
  TempFolder home;
  ASSERT_EQ(WriteSettings(home.path(), Settings{}), 0);
  EXPECT_EQ(ReadAll(home / "quillbox.cfg"), kDefaultLine);
  // Nothing but the settings file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SettingsFileTest, MissingOrUnreadableFileGivesTheDefaults) {
  TempFolder home;
  const Settings missing = ReadSettings(home.path());
  EXPECT_EQ(missing, Settings{});
  // 60 is the default 53 body lines plus the 7 the reader adds.
  EXPECT_EQ(missing.printLinesPerPage, 60);
  std::filesystem::create_directory(home / "quillbox.cfg");  // exists, but cannot be read
  EXPECT_EQ(ReadSettings(home.path()), Settings{});
}

TEST(SettingsFileTest, RoundTripKeepsEveryField) {
  TempFolder home;
  // Every field differs from the defaults, so a field that is dropped or written in another's
  // place shows in the line or in the comparison.
  Settings s;
  s.catalogName = "MY DISKS.QX7";
  s.colors.menuPair = {31, 7};
  s.colors.dataPair = {0, 0};
  s.colors.dataHighlightPair = {1, 2};
  s.colors.dialogPair = {3, 4};
  s.colors.dialogHighlightPair = {5, 6};
  s.colors.menuHotKeyPair = {16, 3};
  s.dataDrivePath = "P:\\";
  s.backgroundChar = 32;
  s.bodyLinesPerPage = 1;
  s.reportType = 5;
  s.zipFilenames = -1;
  ASSERT_EQ(WriteSettings(home.path(), s), 0);
  EXPECT_EQ(ReadAll(home / "quillbox.cfg"),
            "\"MY DISKS.QX7\",31,7,0,0,1,2,3,4,5,6,16,3,\"P:\\\",32,1,5,-1\r\n");
  const Settings back = ReadSettings(home.path());
  s.printLinesPerPage = 8;  // derived on reading
  EXPECT_EQ(back, s);
}

TEST(SettingsFileTest, WriteReplacesTheOldFile) {
  TempFolder home;
  // The old file is 500 bytes, longer than the new line, so a write in place that left its tail
  // behind would fail the comparison.
  WriteAll(home / "quillbox.cfg", std::string(500, 'x'));
  ASSERT_EQ(WriteSettings(home.path(), Settings{}), 0);
  EXPECT_EQ(ReadAll(home / "quillbox.cfg"), kDefaultLine);
}

TEST(SettingsFileTest, FailedWriteIsReportedAndKeepsTheOldSettings) {
  TempFolder home;
  // Failures come back as the errno value: ENOENT when the folder is missing.
  EXPECT_EQ(WriteSettings(home / "no such folder", Settings{}), ENOENT);

  const std::string old = "\"OLD.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"B:\\\",65,20,2,-1\r\n";
  WriteAll(home / "quillbox.cfg", old);
  int result = 0;
  {
    test::FileSizeLimit limit(10);  // the new line cannot be written
    ASSERT_TRUE(limit.active());
    result = WriteSettings(home.path(), Settings{});
  }
  // EFBIG comes from the size limit; the old line must still be whole and no quillbox.cfg.new may
  // remain.
  EXPECT_EQ(result, EFBIG);
  EXPECT_EQ(ReadAll(home / "quillbox.cfg"), old);
  EXPECT_FALSE(std::filesystem::exists(home / "quillbox.cfg.new"));
}

struct ParseCase {
  const char* name;
  std::string text;
  // Expected fields; colours are checked through two of them.
  std::string catalogName;
  int menuForeground, hotKeyBackground;
  std::string drive;
  int backgroundChar, bodyLines, reportType, zip;
};

// Reading stops at the first value that is empty or not a 16-bit number, keeping what came before
// and leaving the rest at defaults: 65,32768 keeps backgroundChar 65 and gives 53 body lines.
// -32768 and 32767 parse but fall back as colours, to 15 and 1. Line breaks separate values like
// commas and blanks around values are dropped. Quotes keep commas and trailing blanks inside a
// text, and may wrap a number.
TEST(SettingsFileTest, ReadingRules) {
  const ParseCase cases[] = {
      {"all 18 values", "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",176,20,3,-1\r\n", "X.QX7", 1, 4,
       "C:\\", 176, 20, 3, -1},
      {"only the first 14 values", "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\"\r\n", "X.QX7", 1, 4,
       "C:\\", 222, 53, 1, 0},
      {"empty file", "", "SAMPLE.QX7", 15, 1, "A:\\", 222, 53, 1, 0},
      {"zeros read in full: only those out of range fall back",
       "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",0,0,0,5\r\n", "X.QX7", 1, 4, "C:\\", 0, 53, 1,
       -1},
      {"ends after backgroundChar", "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",0", "X.QX7", 1, 4,
       "C:\\", 222, 53, 1, 0},
      {"ends after bodyLinesPerPage", "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",65,40", "X.QX7",
       1, 4, "C:\\", 65, 40, 1, 0},
      {"number beyond 16 bits stops reading",
       "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",65,32768,3,-1\r\n", "X.QX7", 1, 4, "C:\\", 65,
       53, 1, 0},
      {"16-bit extremes are read, then fall back as colours",
       "\"X.QX7\",-32768,2,3,4,5,6,7,0,1,2,3,32767,\"C:\\\",65,20,3,-1", "X.QX7", 15, 1, "C:\\", 65,
       20, 3, -1},
      {"text in a number field stops reading",
       "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",65,twenty,3,-1\r\n", "X.QX7", 1, 4, "C:\\", 65,
       53, 1, 0},
      {"empty number field stops reading", "\"X.QX7\",,2", "X.QX7", 15, 1, "A:\\", 222, 53, 1, 0},
      {"blanks around values, LF only, quoted number",
       "  \"X.QX7\",  1 ,2,3,4,5,6,7,0,1,2,3,\"4\", \"C:\\\" ,176,20,3,-1\n", "X.QX7", 1, 4, "C:\\",
       176, 20, 3, -1},
      {"values over several lines, unquoted texts",
       "X.QX7\r\n1,2,3,4,5,6,7,0,1,2,3,4\r\nD:\\,176\r\n20,3,-1\r\n", "X.QX7", 1, 4, "D:\\", 176,
       20, 3, -1},
      {"comma inside quotes, trailing blanks kept", "\"A,B.QX7  \",1,2,3,4,5,6,7,0,1,2,3,4,\"C\"",
       "A,B.QX7  ", 1, 4, "A:\\", 222, 53, 1, 0},
      {"text after the 18th value is ignored",
       "\"X.QX7\",1,2,3,4,5,6,7,0,1,2,3,4,\"C:\\\",176,20,3,-1,junk\r\nmore", "X.QX7", 1, 4, "C:\\",
       176, 20, 3, -1},
  };
  for (const ParseCase& c : cases) {
    const Settings s = ParseSettings(c.text);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.catalogName, c.catalogName);
    EXPECT_EQ(s.colors.menuPair.foreground, c.menuForeground);
    EXPECT_EQ(s.colors.menuHotKeyPair.background, c.hotKeyBackground);
    EXPECT_EQ(s.dataDrivePath, c.drive);
    EXPECT_EQ(s.backgroundChar, c.backgroundChar);
    EXPECT_EQ(s.bodyLinesPerPage, c.bodyLines);
    // printLinesPerPage follows whatever body line count was settled on, a default included.
    EXPECT_EQ(s.printLinesPerPage, c.bodyLines + 7);
    EXPECT_EQ(s.reportType, c.reportType);
    EXPECT_EQ(s.zipFilenames, c.zip);
  }
}

// Fourteen values give the name, all six colour pairs and the drive. Every later field takes the
// default a short file gets, which for backgroundChar is 222, not the 178 that Settings{} writes.
TEST(SettingsFileTest, FourteenValueFileKeepsTheColoursItGives) {
  TempFolder home;
  WriteAll(home / "quillbox.cfg", "\"OLD.QXK\",1,2,3,4,5,6,7,0,8,7,10,6,\"B:\\\"\r\n");
  const Settings s = ReadSettings(home.path());
  EXPECT_EQ(s.catalogName, "OLD.QXK");
  const ColorScheme expected{{1, 2}, {3, 4}, {5, 6}, {7, 0}, {8, 7}, {10, 6}};
  EXPECT_EQ(s.colors, expected);
  EXPECT_EQ(s.dataDrivePath, "B:\\");
  EXPECT_EQ(s.backgroundChar, 222);
  EXPECT_EQ(s.bodyLinesPerPage, 53);
  EXPECT_EQ(s.printLinesPerPage, 60);
  EXPECT_EQ(s.reportType, 1);
  EXPECT_EQ(s.zipFilenames, 0);
}

// The default line with field k (0-based, in file order) replaced by value.
std::string DefaultLineWith(std::size_t k, const std::string& value) {
  // Drops the CRLF, then skips k commas to reach the start of field k. The field ends at the next
  // comma, or at the line's end for the last field, where find gives npos and min turns it into
  // the size. This works because no text in the default line holds a comma. For example, k = 13
  // replaces the quoted drive.
  std::string line = kDefaultLine.substr(0, kDefaultLine.size() - 2);
  std::size_t start = 0;
  for (std::size_t field = 0; field < k; ++field) start = line.find(',', start) + 1;
  const std::size_t end = std::min(line.find(',', start), line.size());
  return line.replace(start, end - start, value) + "\r\n";
}

// Every value of the file is outside input: one that no command could have
// set falls back to its default, so that nothing downstream meets it.
TEST(SettingsFileTest, ValuesOutOfRangeFallBackToTheirDefaults) {
  // Each case changes one field of the default line; expect applies to Settings{} the one change
  // that should survive, or none.
  struct RangeCase {
    std::size_t field;
    std::string value;
    std::function<void(Settings&)> expect;  // the change from the defaults that stays
  };
  const auto none = [](Settings&) {};
  const std::vector<RangeCase> cases = {
      // The data drive: a letter A to P, ":" and "\\"; nothing else, ever.
      {13, "\"\"", none},
      {13, "\"A\"", none},
      {13, "\"C:\"", none},
      {13, "\"Q:\\\"", none},
      {13, "\"@:\\\"", none},
      {13, "\"C:/\"", none},
      {13, "\"C:\\x\"", none},
      {13, "\"..\\\"", none},
      {13, "\"/tmp\"", none},
      {13, "\"c:\\\"", [](Settings& s) { s.dataDrivePath = "C:\\"; }},
      {13, "\"P:\\\"", [](Settings& s) { s.dataDrivePath = "P:\\"; }},
      // Colours: foregrounds 0-31, backgrounds 0-7, each on its own.
      {1, "32", none},
      {1, "-1", none},
      {1, "31", [](Settings& s) { s.colors.menuPair.foreground = 31; }},
      {2, "8", none},
      {12, "-7", none},
      {12, "0", [](Settings& s) { s.colors.menuHotKeyPair.background = 0; }},
      {9, "16", [](Settings& s) { s.colors.dialogHighlightPair.foreground = 16; }},
      // The background character: a character code.
      {14, "256", none},
      {14, "-1", none},
      {14, "0", [](Settings& s) { s.backgroundChar = 0; }},
      {14, "255", [](Settings& s) { s.backgroundChar = 255; }},
      // A page of 8 to 999 lines, 7 of them no report lines.
      {15, "0", none},
      {15, "-5", none},
      {15, "993", none},
      {15, "992", [](Settings& s) { s.bodyLinesPerPage = 992; }},
      {15, "1", [](Settings& s) { s.bodyLinesPerPage = 1; }},
      // Report types 1-5.
      {16, "0", none},
      {16, "6", none},
      {16, "32767", none},
      {16, "5", [](Settings& s) { s.reportType = 5; }},
      // The archive option: any value but 0 is on, kept as -1 so that the
      // command switches it off again.
      {17, "5", [](Settings& s) { s.zipFilenames = -1; }},
      {17, "1", [](Settings& s) { s.zipFilenames = -1; }},
      {17, "-1", [](Settings& s) { s.zipFilenames = -1; }},
  };
  for (const RangeCase& c : cases) {
    const std::string line = DefaultLineWith(c.field, c.value);
    SCOPED_TRACE(line);
    Settings expected;
    c.expect(expected);
    // Recomputed after expect, since a case may change bodyLinesPerPage: 992 gives 999 lines a
    // page, the most the range allows, whereas 993 would give 1000 and falls back.
    expected.printLinesPerPage = expected.bodyLinesPerPage + 7;
    EXPECT_EQ(ParseSettings(line), expected);
  }
}

}  // namespace
}  // namespace qb
