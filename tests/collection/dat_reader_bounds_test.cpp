// What reading DAT files may cost: time linear in a file's size whatever its
// tokens (a token longer than the bound is refused after reading only its
// start, where expat alone would scan it again at every piece, in time in
// the square of its length), and memory bounded for all the DATs of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "collection/dat_file.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

constexpr std::size_t kBound = DatLimits{}.longestToken;

// ASCII text as UTF-16, with or without its byte order mark.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  std::string out;
  out.reserve(2 * ascii.size() + 2);
  if (mark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    if (bigEndian) out += '\0';
    out += c;
    if (!bigEndian) out += '\0';
  }
  return out;
}

std::string ManyAttributes(std::size_t count) {
  std::string tag = "<game name=\"g\"";
  for (std::size_t k = 0; k < count; ++k) tag += " a" + std::to_string(k) + "=\"\"";
  return tag + "/>";
}

TEST(DatReaderBoundsTest, OneHugeTokenIsRefusedAfterReadingOnlyItsStart) {
  // Each of these took expat alone from seconds to minutes; each is refused
  // at once, with the line the token starts on.
  const std::size_t huge = std::size_t{16} << 20;
  const std::string head = "<?xml version=\"1.0\"?>\n<datafile>\n";
  const std::string tail = "\n</datafile>\n";
  const std::string longer = " is longer than " + std::to_string(kBound) + " bytes.";
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"a comment", head + "<!--" + std::string(huge, '.') + "-->" + tail,
       "line 3: a comment" + longer},
      {"a start tag of two million attributes", head + ManyAttributes(2000000) + tail,
       "line 3: a tag" + longer},
      {"an attribute value", head + "<game name=\"" + std::string(huge, 'x') + "\"/>" + tail,
       "line 3: a tag" + longer},
      {"a run of whitespace",
       head + "<game name=\"g\">" + std::string(huge, ' ') + "</game>" + tail,
       "line 3: a run of text between tags" + longer},
      {"a reference",
       head + "<game name=\"g\"><description>&" + std::string(huge, 'x') + ";" + tail,
       "line 3: a run of text between tags" + longer},
      {"a CDATA section", head + "<x><![CDATA[" + std::string(huge, 'x') + "]]></x>" + tail,
       "line 3: a CDATA section" + longer},
      {"a processing instruction", head + "<?pi " + std::string(huge, 'x') + "?>" + tail,
       "line 3: a processing instruction" + longer},
      {"a DOCTYPE's literal",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"" + std::string(huge, 'x') +
           "\" \"datafile.dtd\">\n<datafile/>",
       "line 2: a declaration" + longer},
      {"a comment in UTF-16",
       Utf16(head + "<!--" + std::string(huge / 2, 'x') + "-->" + tail, false, true),
       "line 3: a comment" + longer},
      {"a tag in UTF-16 big-endian without a mark",
       Utf16(head + "<game name=\"" + std::string(huge / 2, 'x') + "\"/>" + tail, true, false),
       "line 3: a tag" + longer},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    const std::string path = dir.Write("hostile.dat", c.bytes);
    const auto start = std::chrono::steady_clock::now();
    Result<DatFile> dat = ReadDatFile(path);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 1.0) << c.what;
    EXPECT_EQ(dat.ok() ? 0 : dat.error().code, kDatRefused) << c.what;
    EXPECT_EQ(dat.ok() ? "read whole" : dat.error().message,
              "The DAT file " + path + " is refused: " + c.reason)
        << c.what;
  }
}

// A DAT whose one token of the kind given is length bytes long, lying across
// the border of two pieces the reader reads.
std::string WithToken(const std::string& kind, std::size_t length) {
  const std::string padding = "<!--" + std::string(20000, 'p') + "-->";
  std::string token;
  if (kind == "comment") token = "<!--" + std::string(length - 7, 'x') + "-->";
  if (kind == "tag") token = "<x" + std::string(length - 4, ' ') + "/>";
  if (kind == "text") token = "<x>" + std::string(length, 'x') + "</x>";
  if (kind == "CDATA") token = "<x><![CDATA[" + std::string(length - 12, 'x') + "]]></x>";
  if (kind == "PI") token = "<?pi " + std::string(length - 7, 'x') + "?>";
  if (kind == "DOCTYPE") {
    return "<?xml version=\"1.0\"?>" + padding + "<!DOCTYPE datafile SYSTEM \"" +
           std::string(length - 29, 'x') + "\"><datafile/>";
  }
  return "<datafile>" + padding + token + "</datafile>";
}

TEST(DatReaderBoundsTest, TokensUpToTheBoundAreReadAcrossPieces) {
  const std::string longer = " is longer than " + std::to_string(kBound) + " bytes";
  const std::pair<const char*, std::string> kinds[] = {
      {"comment", "a comment"},
      {"tag", "a tag"},
      {"text", "a run of text between tags"},
      {"CDATA", "a CDATA section"},
      {"PI", "a processing instruction"},
      {"DOCTYPE", "a declaration"},
  };
  for (const auto& [kind, what] : kinds) {
    const Result<DatFile> fits = ParseDat(WithToken(kind, kBound));
    EXPECT_TRUE(fits.ok()) << kind << ": " << fits.error().message;
    const Result<DatFile> over = ParseDat(WithToken(kind, kBound + 1));
    ASSERT_FALSE(over.ok()) << kind;
    EXPECT_EQ(over.error().message, "line 1: " + what + longer) << kind;
  }
}

TEST(DatReaderBoundsTest, Utf16DatsAreReadByTheirCodeUnits) {
  const auto dat = [](const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<datafile><header><name>H</name></header><!-- a > inside -->\n"
           "<game name=\"a > b\"><description><![CDATA[<d>]]></description>"
           "<rom name=\"r\" size=\"3\" crc=\"0000abcd\"/></game></datafile>\n";
  };
  // The 8-bit file as the reference; UTF-16 in both orders, with and without
  // a mark, reads the same, its bound counted in bytes.
  const Result<DatFile> reference = ParseDat(dat("UTF-8"));
  ASSERT_TRUE(reference.ok()) << reference.error().message;
  ASSERT_EQ(reference->games.size(), 1u);
  EXPECT_EQ(reference->games[0].name, "a > b");
  EXPECT_EQ(reference->games[0].description, "<d>");
  for (const bool bigEndian : {false, true}) {
    for (const bool mark : {false, true}) {
      const Result<DatFile> read = ParseDat(Utf16(dat("UTF-16"), bigEndian, mark));
      ASSERT_TRUE(read.ok()) << bigEndian << mark << ": " << read.error().message;
      EXPECT_EQ(*read, *reference) << bigEndian << mark;
      const Result<DatFile> fits =
          ParseDat(Utf16(WithToken("comment", kBound / 2), bigEndian, mark));
      EXPECT_TRUE(fits.ok()) << bigEndian << mark << ": " << fits.error().message;
      const Result<DatFile> over =
          ParseDat(Utf16(WithToken("comment", kBound / 2 + 1), bigEndian, mark));
      ASSERT_FALSE(over.ok()) << bigEndian << mark;
      EXPECT_EQ(over.error().message,
                "line 1: a comment is longer than " + std::to_string(kBound) + " bytes");
    }
  }
}

TEST(DatReaderBoundsTest, ManyDifferentNamesAreRefusedBeforeExpatKeepsThemAll) {
  // expat keeps each different element and attribute name while it reads a
  // file: 15 million of them took it over a gigabyte.
  std::string elements = "<datafile>\n";
  std::string attributes = "<datafile>\n";
  for (int k = 0; k < 4000; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "%06d", k);
    elements += std::string("<e") + (name + 1) + "/>\n";
    attributes += std::string("<x a") + (name + 1) + "=\"\"/>\n";
  }
  elements += "</datafile>\n";
  attributes += "</datafile>\n";
  // "datafile", then 6 bytes a name ("x" once more among attributes): the
  // 2730th name of its kind goes past the bound, on line 2731.
  const std::string reason =
      "line 2731: it uses more than 16384 bytes of different element and attribute names";
  for (const std::string& dat : {elements, attributes}) {
    const Result<DatFile> read = ParseDat(dat);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, reason);
  }
}

std::string DatOf(std::size_t games, std::size_t romsEach, const std::string& name = "g") {
  std::string text = "<datafile>\n";
  for (std::size_t g = 0; g < games; ++g) {
    text += "<game name=\"" + name + "\">";
    for (std::size_t r = 0; r < romsEach; ++r) text += "<rom name=\"r\"/>";
    text += "</game>\n";
  }
  return text + "</datafile>\n";
}

TEST(DatReaderBoundsTest, TheDatsOfOneRunShareTheLimitsOnRomsGamesAndText) {
  TempFolder dir;
  DatLimits small;
  small.mostRoms = 6;
  small.mostTextBytes = 40;  // names and descriptions as kept
  const std::string twoRoms = dir.Write("two-roms.dat", DatOf(1, 2));
  const std::string threeGames = dir.Write("three-games.dat", DatOf(3, 0));
  const std::string fiveRoms = dir.Write("five-roms.dat", DatOf(1, 5));
  const std::string longName = dir.Write("long-name.dat", DatOf(1, 0, std::string(30, 'n')));
  // 31 bytes of text: the header's name, a game's name and its description.
  const std::string described =
      dir.Write("described.dat", "<datafile><header><name>" + std::string(20, 'h') +
                                     "</name></header>"
                                     "<game name=\"g\"><description>" +
                                     std::string(10, 'd') + "</description></game></datafile>");

  // Within the limits together: all read, in order.
  Result<std::vector<DatFile>> both = ReadDatFiles({twoRoms, threeGames}, small);
  ASSERT_TRUE(both.ok()) << both.error().message;
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].games[0].roms.size(), 2u);
  EXPECT_EQ((*both)[1].games.size(), 3u);

  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::string refused;  // the file refused
    std::string reason;
  };
  const std::string before = "it and the DAT files before it ";
  const Case cases[] = {
      {"roms of one file twice",
       {fiveRoms, fiveRoms},
       fiveRoms,
       "line 2: " + before + "list more than 6 roms"},
      {"games of three files",
       {threeGames, threeGames, threeGames},
       threeGames,
       "line 2: " + before + "list more than 6 games"},
      {"names of two files",
       {longName, threeGames, longName},
       longName,
       "line 2: " + before + "hold more than 40 bytes of names and descriptions"},
      {"a header and a description",
       {described, longName},
       longName,
       "line 2: " + before + "hold more than 40 bytes of names and descriptions"},
  };
  for (const Case& c : cases) {
    Result<std::vector<DatFile>> read = ReadDatFiles(c.paths, small);
    ASSERT_FALSE(read.ok()) << c.what;
    EXPECT_EQ(read.error().code, kDatRefused) << c.what;
    EXPECT_EQ(read.error().message, "The DAT file " + c.refused + " is refused: " + c.reason + ".")
        << c.what;
  }
  // A file alone is told in its own words.
  DatLimits tiny = small;
  tiny.mostTextBytes = 10;
  Result<std::vector<DatFile>> alone = ReadDatFiles({described}, tiny);
  ASSERT_FALSE(alone.ok());
  EXPECT_EQ(alone.error().message, "The DAT file " + described +
                                       " is refused: line 1: it holds more than 10 bytes of "
                                       "names and descriptions.");
}

TEST(DatReaderBoundsTest, AMillionRomsInAllIsTheLimitOfARun) {
  // Two files, each well within the limit, hold more than a million roms
  // together: the second is refused, as a third file would be after them.
  TempFolder dir;
  const std::string half = dir.Write("half.dat", DatOf(1, DatLimits{}.mostRoms / 2 + 1));
  Result<std::vector<DatFile>> one = ReadDatFiles({half});
  ASSERT_TRUE(one.ok()) << one.error().message;
  Result<std::vector<DatFile>> two = ReadDatFiles({half, half});
  ASSERT_FALSE(two.ok());
  EXPECT_EQ(two.error().message,
            "The DAT file " + half +
                " is refused: line 2: it and the DAT files before it list more than 1000000 roms.");
}

}  // namespace
}  // namespace qb
