// Reading DAT files: one laid out as TOSEC lays theirs out (with the DOCTYPE
// that names the Logiqx DTD by its address), and hostile ones, each refused
// with its reason and without reading anything but the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "collection/dat_file.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

// The DOCTYPE as TOSEC DAT files carry it: it names an external DTD by public and system
// identifiers but declares nothing itself. The reader accepts it and never fetches that DTD, so an
// entity only that DTD could declare stays undeclared, as one of the refusal cases below shows.
constexpr char kDoctype[] =
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n";

// A DAT with every header field and two games. The first rom gives its md5 and sha1 partly in
// upper case. The second game uses &amp; and a numeric character reference, and its three roms
// have only a crc, a size of 0 with a sha1, and status="nodump" with neither size nor hash. The
// refusal cases cut this text at 900 bytes to get a file that stops before its end.
std::string TosecDat() {
  return std::string("<?xml version=\"1.0\"?>\n") + kDoctype +
         "<datafile>\n"
         "\t<header>\n"
         "\t\t<name>IBM PC Compatibles - Games - [IMG]</name>\n"
         "\t\t<description>IBM PC Compatibles - Games - [IMG] (TOSEC-v2021-02-14_CM)"
         "</description>\n"
         "\t\t<category>TOSEC</category>\n"
         "\t\t<version>2021-02-14</version>\n"
         "\t\t<author>Cassiel - Crashdisk - Duncan Twain</author>\n"
         "\t\t<email>contact@example.org</email>\n"
         "\t\t<homepage>TOSEC</homepage>\n"
         "\t\t<url>http://www.example.org/</url>\n"
         "\t</header>\n"
         "\t<game name=\"Alley Cat (1984)(IBM)\">\n"
         "\t\t<description>Alley Cat (1984)(IBM)</description>\n"
         "\t\t<rom name=\"Alley Cat (1984)(IBM).img\" size=\"368640\" crc=\"6A1B2C3D\" "
         "md5=\"0123456789ABCDEF0123456789ABCDEF\" "
         "sha1=\"0123456789abcdef0123456789ABCDEF01234567\"/>\n"
         "\t</game>\n"
         "\t<game name=\"Tetris &amp; Friends (1988)(Spectrum HoloByte)(Disk 1 of 2)\">\n"
         "\t\t<description>Tetris &amp; Friends &#8211; disk 1</description>\n"
         "\t\t<rom name=\"TETRIS.EXE\" size=\"1000\" crc=\"00000001\"/>\n"
         "\t\t<rom name=\"TETRIS.DAT\" size=\"0\" "
         "sha1=\"da39a3ee5e6b4b0d3255bfef95601890afd80709\"/>\n"
         "\t\t<rom name=\"NODUMP.BIN\" status=\"nodump\"/>\n"
         "\t</game>\n"
         "</datafile>\n";
}

TEST(DatReaderTest, ReadsATosecDatWithoutItsDtd) {
  Result<DatFile> dat = ParseDat(TosecDat());
  ASSERT_TRUE(dat.ok()) << dat.error().message;
  EXPECT_EQ(dat->header.name, "IBM PC Compatibles - Games - [IMG]");
  EXPECT_EQ(dat->header.description, "IBM PC Compatibles - Games - [IMG] (TOSEC-v2021-02-14_CM)");
  EXPECT_EQ(dat->header.category, "TOSEC");
  EXPECT_EQ(dat->header.version, "2021-02-14");
  EXPECT_EQ(dat->header.author, "Cassiel - Crashdisk - Duncan Twain");
  EXPECT_EQ(dat->header.homepage, "TOSEC");
  EXPECT_EQ(dat->header.url, "http://www.example.org/");

  ASSERT_EQ(dat->games.size(), 2u);
  const DatGame& cat = dat->games[0];
  EXPECT_EQ(cat.name, "Alley Cat (1984)(IBM)");
  EXPECT_EQ(cat.description, "Alley Cat (1984)(IBM)");
  ASSERT_EQ(cat.roms.size(), 1u);
  EXPECT_EQ(cat.roms[0].name, "Alley Cat (1984)(IBM).img");
  EXPECT_EQ(cat.roms[0].size, 368640);
  // Hashes come out normalised: the crc as a number, md5 and sha1 in lower case whatever case the
  // file used.
  EXPECT_EQ(cat.roms[0].hashes.crc32, 0x6A1B2C3Du);
  EXPECT_EQ(cat.roms[0].hashes.md5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(cat.roms[0].hashes.sha1, "0123456789abcdef0123456789abcdef01234567");

  const DatGame& tetris = dat->games[1];
  EXPECT_EQ(tetris.name, "Tetris & Friends (1988)(Spectrum HoloByte)(Disk 1 of 2)");
  // &amp; becomes & and the character reference becomes its UTF-8 bytes.
  EXPECT_EQ(tetris.description, "Tetris & Friends \xe2\x80\x93 disk 1");
  ASSERT_EQ(tetris.roms.size(), 3u);
  // A DatRom compares whole: name, size, then Hashes of crc32, md5 and sha1. An absent size or crc
  // is std::nullopt and an absent md5 or sha1 an empty string, so a size of 0 stays distinct from
  // no size, as the nodump rom shows.
  EXPECT_EQ(tetris.roms[0], (DatRom{"TETRIS.EXE", 1000, Hashes{1u, "", ""}}));
  EXPECT_EQ(tetris.roms[1],
            (DatRom{"TETRIS.DAT", 0,
                    Hashes{std::nullopt, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"}}));
  EXPECT_EQ(tetris.roms[2], (DatRom{"NODUMP.BIN", std::nullopt, Hashes{}}));
}

// The declared ISO-8859-1 bytes \xe9 and \xe0 must come out as UTF-8. <machine> is read as a game,
// while <year>, <clrmamepro> and <disk> are skipped, so the disk's sha1 of "x", which would be
// refused on a rom, is never checked.
TEST(DatReaderTest, ReadsMachinesUnknownElementsAndOtherEncodings) {
  const std::string dat =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<datafile><header><name>Caf\xe9&#9;<b>bold</b>x</name><clrmamepro forcenodump=\"required\"/>"
      "</header>"
      "<machine name=\"m1\" cloneof=\"m0\"><year>1990</year><description>D\xe9j\xe0</description>"
      "<rom name=\"a.bin\" size=\"16\" crc=\"ffffffff\"/><disk name=\"hd\" sha1=\"x\"/></machine>"
      "</datafile>";
  Result<DatFile> read = ParseDat(dat);
  ASSERT_TRUE(read.ok()) << read.error().message;
  // An element inside a text is passed over, and the text around it kept,
  // fit to show (the tab as its glyph).
  EXPECT_EQ(read->header.name, "Caf\xc3\xa9\xe2\x97\x8bx");
  ASSERT_EQ(read->games.size(), 1u);
  EXPECT_EQ(read->games[0].description, "D\xc3\xa9j\xc3\xa0");
  ASSERT_EQ(read->games[0].roms.size(), 1u);
  // Lower-case hex is accepted, and ffffffff gives the largest 32-bit crc without overflow.
  EXPECT_EQ(read->games[0].roms[0].hashes.crc32, 0xFFFFFFFFu);
}

// Wraps depth nested <a> elements in the root, so the deepest <a> is at level depth + 1;
// Nested(100) reaches 101 levels, past the limit of 16 that the refusal names.
std::string Nested(int depth) {
  std::string text = "<datafile>";
  for (int k = 0; k < depth; ++k) text += "<a>";
  for (int k = 0; k < depth; ++k) text += "</a>";
  return text + "</datafile>";
}

TEST(DatReaderTest, RefusesHostileAndBrokenFilesWithTheReason) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE datafile [<!ENTITY a \"lollollollol\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
      "<datafile><game name=\"&d;\"/></datafile>";
  // Only the last case uses these limits: its game lists four roms, one more than mostRoms allows.
  // The other cases keep the default DatLimits.
  DatLimits small;
  small.mostRoms = 3;
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
    DatLimits limits = {};
  };
  const Case cases[] = {
      {"entity expansion", laughs, "line 1: it declares a document type of its own"},
      {"an external entity",
       "<!DOCTYPE datafile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><datafile>&x;</datafile>",
       "line 1: it declares a document type of its own"},
      {"an entity the external DTD might declare",
       std::string(kDoctype) +
           "<datafile>\n<game name=\"g\"><description>&pwn;</description></game></datafile>",
       "line 3: it uses an entity it does not declare (&pwn;)"},
      {"deep nesting", Nested(100), "line 1: its elements nest deeper than 16 levels"},
      {"a long attribute", "<datafile><game name=\"" + std::string(5000, 'x') + "\"/></datafile>",
       "line 1: an attribute is longer than 4096 bytes"},
      {"a huge attribute", "<datafile><game name=\"" + std::string(100000, 'x') + "\"/></datafile>",
       "line 1: a tag is longer than 65536 bytes"},
      {"a huge text",
       "<datafile><header><name>" + std::string(5000, 'x') + "</name></header></datafile>",
       "line 1: a text is longer than 4096 bytes"},
      {"truncated XML", TosecDat().substr(0, 900), "it is not well-formed XML"},
      {"not XML",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "it is not well-formed XML"},
      {"nothing at all", "", "it is not well-formed XML (no element found)"},
      {"another kind of document", "<html><body>hi</body></html>",
       "line 1: it is no DAT file: its root is <html>"},
      {"a CRC that is not hex",
       "<datafile><game name=\"g\"><rom name=\"r\" crc=\"12345xyz\"/></game></datafile>",
       "line 1: a rom's crc is not 8 hex digits"},
      {"a short SHA-1",
       "<datafile><game name=\"g\"><rom name=\"r\" sha1=\"abc\"/></game></datafile>",
       "line 1: a rom's sha1 is not 40 hex digits"},
      {"a negative size",
       "<datafile><game name=\"g\"><rom name=\"r\" size=\"-5\"/></game></datafile>",
       "line 1: a rom's size is not a number of bytes"},
      {"a size beyond any diskette",
       "<datafile><game name=\"g\"><rom name=\"r\" "
       "size=\"99999999999999999999\"/></game></datafile>",
       "line 1: a rom's size is not a number of bytes"},
      {"a game without a name", "<datafile>\n\n<game><rom name=\"r\"/></game></datafile>",
       "line 3: a game has no name"},
      {"a rom without a name", "<datafile><game name=\"g\"><rom size=\"1\"/></game></datafile>",
       "line 1: a rom has no name"},
      {"too many roms",
       "<datafile><game name=\"g\"><rom name=\"1\"/><rom name=\"2\"/><rom name=\"3\"/>"
       "<rom name=\"4\"/></game></datafile>",
       "line 1: it lists more than 3 roms", small},
  };
  for (const Case& c : cases) {
    Result<DatFile> dat = ParseDat(c.bytes, c.limits);
    ASSERT_FALSE(dat.ok()) << c.what;
    EXPECT_EQ(dat.error().code, kDatRefused) << c.what;
    EXPECT_NE(dat.error().message.find(c.reason), std::string::npos)
        << c.what << ": " << dat.error().message;
  }
}

TEST(DatReaderTest, NeverReadsTheDtdTheDoctypeNames) {
  // Were the DTD beside it read, the entity would be declared and the
  // game described by it.
  TempFolder dir;
  dir.Write("local.dtd", "<!ENTITY pwn \"read\">");
  const std::string dat = dir.Write(
      "local.dat", "<!DOCTYPE datafile SYSTEM \"" + (dir / "local.dtd") +
                       "\"><datafile><game name=\"g\"><description>&pwn;</description></game>"
                       "</datafile>");
  Result<DatFile> read = ReadDatFile(dat);
  ASSERT_FALSE(read.ok());
  // ReadDatFile wraps the reason as "The DAT file <path> is refused: <reason>.", checked here in
  // full.
  EXPECT_EQ(read.error().message, "The DAT file " + dat +
                                      " is refused: line 1: it uses an entity it does not "
                                      "declare (&pwn;).");
}

TEST(DatReaderTest, FilesAreReadInPiecesAndRefusedOrFailedInWords) {
  TempFolder dir;
  // Many games, so the file spans many pieces of the reader.
  std::string big = "<?xml version=\"1.0\"?><datafile>\n";
  // Game k has a rom of size k whose crc is eight copies of hex digit k % 16. Game 4999 therefore
  // has size 4999 and, as 4999 % 16 is 7, crc 77777777.
  for (int k = 0; k < 5000; ++k) {
    big += "<game name=\"Game " + std::to_string(k) + "\"><description>Game " + std::to_string(k) +
           "</description><rom name=\"g.img\" size=\"" + std::to_string(k) + "\" crc=\"" +
           std::string(8, "0123456789ABCDEF"[k % 16]) + "\"/></game>\n";
  }
  big += "</datafile>\n";
  const std::string path = dir.Write("big.dat", big);
  Result<DatFile> read = ReadDatFile(path);
  ASSERT_TRUE(read.ok()) << read.error().message;
  ASSERT_EQ(read->games.size(), 5000u);
  EXPECT_EQ(read->games[4999].roms[0].size, 4999);
  EXPECT_EQ(read->games[4999].roms[0].hashes.crc32, 0x77777777u);
  Result<DatFile> parsed = ParseDat(big);
  ASSERT_TRUE(parsed.ok());
  // Reading the file in pieces must give the same DatFile as parsing the whole text at once.
  EXPECT_EQ(*parsed, *read);

  DatLimits small;
  // The file is far larger than 1000 bytes, so the size limit refuses it with kDatRefused and a
  // message that names only the size.
  small.largestFile = 1000;
  Result<DatFile> tooLarge = ReadDatFile(path, small);
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.error().code, kDatRefused);
  EXPECT_EQ(tooLarge.error().message,
            "The DAT file " + path + " is refused: it is larger than 1000 bytes.");

  Result<DatFile> missing = ReadDatFile(dir / "none.dat");
  ASSERT_FALSE(missing.ok());
  // A file that cannot be opened is kDatUnreadable, not refused, and its message ends with the
  // system's error text in parentheses.
  EXPECT_EQ(missing.error().code, kDatUnreadable);
  EXPECT_EQ(missing.error().message,
            "Unable to read the DAT file " + (dir / "none.dat") + " (No such file or directory).");

  // A fifo nobody writes would keep a reader waiting for ever.
  const std::string fifo = dir / "fifo.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The call must return and report the fifo as unreadable, not refused.
  Result<DatFile> waiting = ReadDatFile(fifo);
  ASSERT_FALSE(waiting.ok());
  EXPECT_EQ(waiting.error().code, kDatUnreadable);
}

}  // namespace
}  // namespace qb
