// The collection written as a DAT file (read back by the DAT reader and by
// match) and as DFXML (valid against the DFXML schema, and per file the
// same sizes, byte runs and digests as sleuthkit's fiwalk reads from the
// same image); names that XML cannot hold as they are; documents of many
// entries handed on in pieces.
#include <expat.h>
#include <gtest/gtest.h>

#include <map>

#include "collection/collection_dat.h"
#include "collection/collection_fixture.h"
#include "collection/dat_match.h"
#include "collection/dfxml_schema.h"
#include "collection/dfxml_writer.h"
#include "platform/cp437.h"

namespace qb {
namespace {

using test::Collected;
using test::HashesOf;

using CollectionFilesTest = test::CollectionFixture;

// DAT header fields that the read-back test below compares against.
DatHeader Header() {
  DatHeader header;
  header.name = "COLLECT";
  header.description = "The collection COLLECT";
  header.version = "20240101";
  header.author = "QuillBox 7.00";
  return header;
}

// Three images become games; the rest are left out (see the counts). xmllint returning 0 means the
// written DAT parses as XML.
TEST_F(CollectionFilesTest, ExportedDatIsReadBackAndMatchesEachImage) {
  IndexView view = View();
  Collected dat;
  Result<CollectionDatCount> count = WriteCollectionDat(view, catalog, Header(), dat.Sink());
  ASSERT_TRUE(count.ok()) << count.error().message;
  EXPECT_EQ(count->games, 3u);
  EXPECT_EQ(count->leftOut, 2u);  // DELTA is a folder, STALE not current
  const std::string path = dir.Write("collection.dat", dat.text);
  EXPECT_EQ(fattest::Sh("xmllint --noout " + fattest::Quote(path)), 0);

  Result<DatFile> read = ReadDatFile(path);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->header.name, "COLLECT");
  EXPECT_EQ(read->header.version, "20240101");
  EXPECT_EQ(read->header.author, "QuillBox 7.00");
  const auto size = [](const std::string& p) {
    return static_cast<std::int64_t>(std::filesystem::file_size(p));
  };
  const std::vector<DatGame> expected = {
      {"ALPHA", "ALPHA", {{"alpha.img", size(alphaImage), HashesOf(alphaImage)}}},
      {"BETA", "BETA", {{"beta.img", size(betaImage), HashesOf(betaImage)}}},
      {"GAMMA", "GAMMA", {{"gamma.imd", size(gammaImage), HashesOf(gammaImage)}}},
  };
  EXPECT_EQ(read->games, expected);

  // Matching the read DAT against the same view gives one tab-separated line per match, and GAMMA
  // also matches ALPHA's rom as a decoded image. No rom of the DAT may stay unmatched.
  Result<MatchReport> report = MatchDats(view, {*read});
  ASSERT_TRUE(report.ok());
  Collected lines;
  ASSERT_TRUE(WriteMatchLines(*report, catalog, {*read}, lines.Sink()).ok());
  EXPECT_EQ(lines.text,
            "ALPHA\tALPHA\talpha.img\timage\n"
            "BETA\tBETA\tbeta.img\timage\n"
            "GAMMA\tALPHA\talpha.img\tdecoded image\n"
            "GAMMA\tGAMMA\tgamma.imd\timage\n");
  EXPECT_TRUE(report->missing.empty());
}

// What a DFXML document says of each file, by the disk it is under (the
// qb:diskette name, empty for a document without one) and its filename.
struct FileFacts {
  // Each field is kept as the document's text, so the comparison with fiwalk's output is exact,
  // byte for byte.
  std::string size;
  std::vector<std::string> runs;  // "file_offset img_offset len"
  std::map<std::string, std::string> digests;
  bool operator==(const FileFacts&) const = default;
};
using DfxmlFiles = std::map<std::pair<std::string, std::string>, FileFacts>;

// A minimal expat reader that collects FileFacts per (disk, filename). Its handlers share the
// reader's state through the user-data pointer set in Read.
class DfxmlReader {
 public:
  DfxmlFiles Read(const std::string& text) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Start, &End);
    XML_SetCharacterDataHandler(p, &Text);
    // Parses the whole text in one final call; on a parse error the expectation fails, and the
    // files collected so far are still returned.
    EXPECT_EQ(XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE), XML_STATUS_OK);
    XML_ParserFree(p);
    return files_;
  }

 private:
  // Expat passes attributes as alternating name and value pointers ending in null; a missing
  // attribute gives an empty string.
  static std::string Attr(const XML_Char** a, const std::string& name) {
    for (; *a != nullptr; a += 2) {
      if (name == a[0]) return a[1];
    }
    return {};
  }
  // text_ is cleared at every opening tag, so at a closing tag it holds only the character data
  // since the latest opening tag. Byte runs and digests outside a fileobject are not recorded.
  static void XMLCALL Start(void* d, const XML_Char* n, const XML_Char** a) {
    auto& self = *static_cast<DfxmlReader*>(d);
    const std::string name = n;
    self.text_.clear();
    if (name == "qb:diskette") self.disk_ = Attr(a, "name");
    if (name == "fileobject") self.file_ = {}, self.inFile_ = true;
    if (name == "byte_run" && self.inFile_)
      self.file_.runs.push_back(Attr(a, "file_offset") + " " + Attr(a, "img_offset") + " " +
                                Attr(a, "len"));
    if (name == "hashdigest") self.digest_ = Attr(a, "type");
  }
  // A finished fileobject is stored under the current disk name and the last filename seen, and a
  // later one with the same key replaces it. Leaving a diskimageobject clears the disk, so
  // fiwalk's document, which has no qb:diskette, keys every file under "".
  static void XMLCALL End(void* d, const XML_Char* n) {
    auto& self = *static_cast<DfxmlReader*>(d);
    const std::string name = n;
    if (name == "filename") self.filename_ = self.text_;
    if (name == "filesize") self.file_.size = self.text_;
    if (name == "hashdigest" && self.inFile_) self.file_.digests[self.digest_] = self.text_;
    if (name == "fileobject") {
      self.files_[{self.disk_, self.filename_}] = self.file_;
      self.inFile_ = false;
    }
    if (name == "diskimageobject") self.disk_.clear();
  }
  // Expat may deliver one element's text in several calls, so the pieces are appended.
  static void XMLCALL Text(void* d, const XML_Char* s, int len) {
    static_cast<DfxmlReader*>(d)->text_.append(s, static_cast<std::size_t>(len));
  }
  DfxmlFiles files_;
  FileFacts file_;
  bool inFile_ = false;
  std::string disk_, filename_, text_, digest_;
};

// Both ALPHA and GAMMA are checked against fiwalk's reading of ALPHA's image alone, so each of
// their three files must show the same size, byte runs and digests as that reading. DELTA's file
// appears, and STALE, which is not current, is left out.
TEST_F(CollectionFilesTest, DfxmlIsValidAndSaysWhatFiwalkReadsOfTheSameImage) {
  IndexView view = View();
  Collected xml;
  Result<DfxmlCount> count = WriteCollectionDfxml(
      view, catalog, {"COLLECT", "7.00", "quillbox export --format dfxml", "2024-01-01T00:00:00Z"},
      xml.Sink());
  ASSERT_TRUE(count.ok()) << count.error().message;
  EXPECT_EQ(count->disks, 4u);
  EXPECT_EQ(count->files, 10u);
  EXPECT_EQ(count->leftOut, 1u);
  const std::string ours = dir.Write("collection.dfxml", xml.text);
  EXPECT_EQ(test::DfxmlSchemaProblems(ours), "");

  const std::string theirsPath = dir / "alpha.fiwalk.xml";
  // fiwalk -X writes its DFXML to the given path, and its console output is thrown away; only its
  // exit status is checked.
  ASSERT_EQ(fattest::Sh("fiwalk -X " + fattest::Quote(theirsPath) + " " +
                        fattest::Quote(alphaImage) + " >/dev/null 2>&1"),
            0);
  std::ifstream in(theirsPath);
  const std::string theirsText((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  const DfxmlFiles theirs = DfxmlReader().Read(theirsText);
  const DfxmlFiles mine = DfxmlReader().Read(xml.text);
  for (const std::string disk : {"ALPHA", "GAMMA"}) {
    for (const std::string file : {"README.TXT", "SUB/GAME.EXE", "SUB/DATA.BIN"}) {
      const auto found = theirs.find({"", file});
      ASSERT_NE(found, theirs.end()) << "fiwalk lists no " << file;
      const auto ourFile = mine.find({disk, file});
      ASSERT_NE(ourFile, mine.end()) << disk << " " << file;
      EXPECT_EQ(ourFile->second, found->second) << disk << " " << file;
      EXPECT_FALSE(found->second.runs.empty());
    }
  }
  EXPECT_EQ(mine.count({"DELTA", "README.TXT"}), 1u);
  EXPECT_EQ(mine.count({"STALE", "README.TXT"}), 0u);
}

// One entry holds XML-special characters, control codes and non-UTF-8 bytes, and 6000 more (in
// folders of 100, each with two byte runs) make the output large enough to reach the sink in
// several pieces, each under 2u << 20 = 2 MiB.
TEST(CollectionExportTest, NamesXmlCannotHoldAsTheyAreAreShownAndDocumentsComeInPieces) {
  TempFolder home;
  TempFolder dir;
  test::SampleDisk s;
  // Code page 437 in the disk name (as the catalog holds it), and in an
  // entry's path every character XML escapes, control codes and bytes that
  // are no UTF-8.
  const std::string diskName = "D\x81SK <&>";
  IndexedEntry nasty;
  nasty.path = "\\A&B<C>\"D'\x01\tE\x90.TXT";
  nasty.shortName = "AB.TXT";
  nasty.longName = "long \x1b[31m name";
  nasty.size = 1;
  nasty.hashes = test::SampleHashes(1);
  s.entries.push_back(nasty);
  // Many more, so that the documents are handed on in more than one piece.
  for (int k = 0; k < 6000; ++k) {
    IndexedEntry e;
    e.path = "\\DIR" + std::to_string(k / 100) + "\\FILE" + std::to_string(k) + ".DAT";
    e.shortName = "FILE" + std::to_string(k) + ".DAT";
    e.size = k;
    e.dosDate = 0x2821;
    e.hashes = test::SampleHashes(static_cast<unsigned>(k));
    e.runs = {{0, 16384 + k * 512, 512}, {512, 99999, 100}};
    s.entries.push_back(e);
  }
  s.disk.name = diskName;
  s.disk.fingerprint = ListFingerprint(diskName, test::ListNames(s.entries));
  s.disk.sourcePath = "/floppies/\x01odd\x90name.img";
  s.disk.imageSize = 1474560;
  s.disk.image = test::SampleHashes(9);
  s.disk.volume = FatVolumeFacts{12, 512, 1, 2880, 0xF0, 1, "MSWIN4.1"};
  s.disk.badSectors = {{1, 0, 3, 10240}};
  s.disk.hashed = true;
  {
    CollectionIndex writer = test::OpenIndex(home.path());
    ASSERT_TRUE(writer.ReplaceDisk(s.disk, s.entries).ok());
  }
  CollectionIndex index = test::OpenIndex(home.path());
  const std::vector<CatalogDisk> catalog = {test::CatalogEntryOf(s)};
  Result<IndexView> view = index.View(catalog);
  ASSERT_TRUE(view.ok());

  std::vector<std::size_t> pieces;
  std::string text;
  const auto sink = [&](std::string_view piece) -> Status {
    pieces.push_back(piece.size());
    text.append(piece);
    return Ok();
  };
  ASSERT_TRUE(WriteCollectionDfxml(*view, catalog, {"C", "7.00", "", ""}, sink).ok());
  EXPECT_GT(pieces.size(), 1u);
  for (const std::size_t size : pieces) EXPECT_LT(size, 2u << 20);
  const std::string dfxml = dir.Write("nasty.dfxml", text);
  EXPECT_EQ(test::DfxmlSchemaProblems(dfxml), "");
  const DfxmlFiles files = DfxmlReader().Read(text);
  // The disk is keyed by its name converted from CP437 to UTF-8, and the file by ShownText of its
  // path without the leading backslash. 6001 is the odd entry plus the 6000 others, all with
  // distinct paths.
  EXPECT_EQ(files.count({Cp437ToUtf8(diskName), ShownText("A&B<C>\"D'\x01\tE\x90.TXT")}), 1u);
  EXPECT_EQ(files.size(), 6001u);

  text.clear();
  pieces.clear();
  ASSERT_TRUE(WriteCollectionDat(*view, catalog, Header(), sink).ok());
  Result<DatFile> dat = ParseDat(text);
  ASSERT_TRUE(dat.ok()) << dat.error().message;
  ASSERT_EQ(dat->games.size(), 1u);
  EXPECT_EQ(dat->games[0].name, Cp437ToUtf8(diskName));
  // The image's name as every output shows a host path: bash reads it back.
  EXPECT_EQ(dat->games[0].roms[0].name, "$'\\001''odd'$'\\220''name.img'");
}

// FAT packs the date as year-1980 in bits 9 to 15, month in bits 5 to 8 and day in bits 0 to 4,
// and the time as hour in bits 11 to 15, minute in bits 5 to 10 and seconds/2 in bits 0 to 4. For
// example, 0x3C4C gives 30 + 1980 = 2010, month 2, day 12, and 0xBF7D gives 23:59 with 29 * 2 = 58
// seconds. 0x2C5D is 29 February 2002, 0xC000 is hour 24 and 0x001E is 30 * 2 = 60 seconds, so
// each of those gives empty text.
TEST(CollectionExportTest, DosDatesAndTimesThatAreNoMomentAreLeftOut) {
  struct Case {
    std::uint16_t date, time;
    const char* text;
  };
  const Case cases[] = {
      {0x2821, 0x0000, "2000-01-01T00:00:00"},
      {0x3C4C, 0xBF7D, "2010-02-12T23:59:58"},
      {0x0000, 0x0000, ""},                     // month 0
      {0x2C5D, 0x0000, ""},                     // no such day
      {0x305D, 0x0000, "2004-02-29T00:00:00"},  // a leap year's
      {0x2821, 0xC000, ""},                     // hour 24
      {0x2821, 0x001E, ""},                     // second 60
  };
  for (const Case& c : cases) EXPECT_EQ(DosDateTimeText(c.date, c.time), c.text) << c.date;
}

}  // namespace
}  // namespace qb
