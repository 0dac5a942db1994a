// dupes, match and export --format dat|dfxml from the shell, over an index
// filled by `quillbox add` of mtools-made images and an ImageDisk image made
// by dsktrans, its digests taken by sha1sum, md5sum and zlib's crc32 over the
// image files and over the files mcopy takes out of them.
//   ONE   README.TXT, GAME.EXE, SUB\DATA.BIN
//   TWO   README.TXT, GAME.EXE, OWN.TXT
//   COPY  ONE's image under another label: the same files
//   FOUR  an ImageDisk image of a raw image with a file of its own
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collection/dfxml_schema.h"
#include "index/collection_index.h"
#include "platform/fat_test_support.h"
#include "shell/shell_test_support.h"
#include "support/catalog_reads.h"
#include "support/image_tools.h"
#include "support/random_text.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using test::RandomText;
using test::ToolOutput;

std::string FirstWord(const std::string& text) { return text.substr(0, text.find_first_of(" \n")); }

// What the system's tools say of the bytes of a file.
struct ToolDigests {
  std::int64_t size = 0;
  std::string crc32;  // 8 lowercase hex digits
  std::string md5;
  std::string sha1;
};

ToolDigests DigestsOf(const std::string& path) {
  ToolDigests d;
  d.size = static_cast<std::int64_t>(std::filesystem::file_size(path));
  d.sha1 = FirstWord(ToolOutput("sha1sum " + Quote(path)));
  d.md5 = FirstWord(ToolOutput("md5sum " + Quote(path)));
  d.crc32 =
      FirstWord(ToolOutput("python3 -c 'import sys,zlib; print(\"%08x\" % "
                           "zlib.crc32(open(sys.argv[1],\"rb\").read()))' " +
                           Quote(path)));
  EXPECT_EQ(d.sha1.size(), 40u) << path;
  EXPECT_EQ(d.md5.size(), 32u) << path;
  EXPECT_EQ(d.crc32.size(), 8u) << path;
  return d;
}

Hashes AsHashes(const ToolDigests& d) {
  return {static_cast<std::uint32_t>(std::stoul(d.crc32, nullptr, 16)), d.md5, d.sha1};
}

class ShellCollectionTest : public ShellTest {
 protected:
  void SetUp() override {
    readme = "Read me first.\r\n";
    game = RandomText(3000, 7);
    data = RandomText(5000, 8);
    own = "Two's own notes.\r\n";
    one = MakeImage("one.img", "ONE",
                    {{"README.TXT", readme}, {"GAME.EXE", game}, {"SUB/DATA.BIN", data}}, true);
    two = MakeImage("two.img", "TWO",
                    {{"README.TXT", readme}, {"GAME.EXE", game}, {"OWN.TXT", own}}, true);
    copy = temp / "copy.img";
    std::filesystem::copy_file(one, copy);
    ASSERT_EQ(fattest::Sh("mlabel -i " + Quote(copy) + " ::COPY"), 0);
    fourRaw = MakeImage("four.img", "FOUR", {{"FOUR.DOC", RandomText(2000, 9)}}, true);
    four = temp / "four.imd";
    ASSERT_EQ(fattest::Sh("dsktrans -otype imd " + Quote(fourRaw) + " " + Quote(four) +
                          " >/dev/null 2>&1"),
              0);
    // Names and metadata only: each test gives the hashes the tools take
    // (FillHashes) when it wants them, so the questions are tried with and
    // without.
    const testing::RunResult added = Quill({"add", "--quiet", "--no-hash", one, two, copy, four});
    ASSERT_EQ(added.status, 0) << added.errors;
  }

  // The images by disk name, for their bytes and their files.
  std::string ImageOf(const std::string& disk) const {
    if (disk == "ONE") return one;
    if (disk == "TWO") return two;
    if (disk == "COPY") return copy;
    return four;
  }

  // Fills the index's hashes of every current disk, as the tools take them.
  void FillHashes() {
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, "EMPTY.QX7");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    CollectionIndex& index = opened->index;
    Result<std::vector<CatalogDisk>> stored = index.StoredDisks();
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored->size(), 4u);
    std::vector<HashUpdate> updates;
    {
      Result<IndexView> view = index.View(*stored);
      ASSERT_TRUE(view.ok());
      for (std::size_t order = 0; order < stored->size(); ++order) {
        Result<DiskRows> rows = view->ReadDisk(order);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->state, DiskState::kCurrent);
        const std::string& name = (*stored)[order].name;
        HashUpdate update;
        update.name = name;
        update.fingerprint = (*stored)[order].fingerprint;
        update.imageSize = rows->disk.imageSize;
        const std::string image = ImageOf(name);
        update.image = AsHashes(DigestsOf(image));
        std::string raw = image;
        if (name == "FOUR") {
          // The raw image the ImageDisk image decodes to, as libdsk gives it.
          raw = temp / "four-decoded.img";
          ASSERT_EQ(fattest::Sh("dsktrans -itype imd -otype raw " + Quote(image) + " " +
                                Quote(raw) + " >/dev/null 2>&1"),
                    0);
          const ToolDigests decoded = DigestsOf(raw);
          update.decodedSize = decoded.size;
          update.decoded = AsHashes(decoded);
        }
        for (std::size_t position = 0; position < rows->entries.size(); ++position) {
          std::string onDisk = rows->entries[position].path.substr(1);
          std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
          const std::string out = temp / ("out-" + name + "-" + std::to_string(position));
          ASSERT_EQ(
              fattest::Sh("mcopy -n -i " + Quote(raw) + " ::" + Quote(onDisk) + " " + Quote(out)),
              0)
              << onDisk;
          IndexedEntry file = rows->entries[position];
          file.hashes = AsHashes(DigestsOf(out));
          update.files.push_back({position, std::move(file)});
        }
        updates.push_back(std::move(update));
      }
    }
    for (const HashUpdate& update : updates) {
      Result<HashWrite> state = index.UpdateHashes(update);
      ASSERT_TRUE(state.ok()) << state.error().message;
      EXPECT_EQ(*state, HashWrite::kWritten) << update.name;
    }
  }

  // The disks in disk-table order (the order of the add), as list gives them.
  std::vector<std::string> DiskOrder() const {
    std::vector<std::string> names;
    for (const std::string& line : Lines(Quill({"list"}).output))
      names.push_back(line.substr(0, line.find('\t')));
    return names;
  }

  std::string readme, game, data, own;
  std::string one, two, copy, fourRaw, four;
};

std::string Sha1Of(const std::string& bytes) {
  const TempFolder folder;
  return DigestsOf(folder.Write("bytes", bytes)).sha1;
}

TEST_F(ShellCollectionTest, DupesGroupsCopiesMostWastedFirstAndTellsRedundantDisks) {
  // Before any hashes, nothing is known to be a copy.
  const testing::RunResult unhashed = Quill({"dupes"});
  EXPECT_EQ(unhashed.status, 1) << unhashed.errors;
  EXPECT_EQ(unhashed.output, "");
  ASSERT_NO_FATAL_FAILURE(FillHashes());
  ASSERT_EQ(DiskOrder(), (std::vector<std::string>{"ONE", "TWO", "COPY", "FOUR"}));
  const std::string gameSum = Sha1Of(game);
  const std::string dataSum = Sha1Of(data);
  const std::string readmeSum = Sha1Of(readme);
  const std::string size = std::to_string(readme.size());
  const std::vector<std::string> gameLines = {"3000\t" + gameSum + "\tONE\t\\GAME.EXE",
                                              "3000\t" + gameSum + "\tTWO\t\\GAME.EXE",
                                              "3000\t" + gameSum + "\tCOPY\t\\GAME.EXE"};
  const std::vector<std::string> dataLines = {"5000\t" + dataSum + "\tONE\t\\SUB\\DATA.BIN",
                                              "5000\t" + dataSum + "\tCOPY\t\\SUB\\DATA.BIN"};
  const std::vector<std::string> readmeLines = {size + "\t" + readmeSum + "\tONE\t\\README.TXT",
                                                size + "\t" + readmeSum + "\tTWO\t\\README.TXT",
                                                size + "\t" + readmeSum + "\tCOPY\t\\README.TXT"};
  const auto join = [](std::vector<std::vector<std::string>> groups) {
    std::vector<std::string> lines;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) lines.emplace_back();
      lines.insert(lines.end(), groups[g].begin(), groups[g].end());
    }
    return lines;
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // GAME.EXE wastes 2 x 3000 bytes, DATA.BIN 1 x 5000, README.TXT 2 x 16.
      {{"dupes"}, 0, join({gameLines, dataLines, readmeLines})},
      {{"dupes", "--min-size", "100"}, 0, join({gameLines, dataLines})},
      {{"dupes", "--min-size=3001"}, 0, join({dataLines})},
      {{"dupes", "--min-size", "5001"}, 1, {}},
      // ONE and COPY hold the very same files; TWO has one of its own.
      {{"dupes", "--disks"},
       0,
       {"ONE\tTWO, COPY\tidentical to COPY", "COPY\tONE, TWO\tidentical to ONE"}},
  };
  for (const Case& c : cases) {
    const testing::RunResult r = Quill(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.errors;
    EXPECT_EQ(Lines(r.output), c.lines) << c.args.back();
    EXPECT_EQ(r.errors, "") << c.args.back();
  }
}

// Cuts the last entry off a disk's list through the catalog's own writes,
// as another program rewriting it would: the index's rows of it go stale.
void CutLastEntry(const std::string& home, const std::string& disk) {
  Catalog catalog;
  ASSERT_TRUE(catalog.Load(home, "EMPTY.QX7").ok());
  std::optional<std::int32_t> slotPos;
  ASSERT_TRUE(test::ReadInto(catalog.FindDiskSlot(FixedText(disk, kDiskNameSize)), slotPos));
  ASSERT_NE(slotPos, std::nullopt);
  DiskSlot slot;
  ASSERT_TRUE(test::ReadInto(catalog.ReadDiskSlot(*slotPos), slot));
  ASSERT_GT(slot.fileCount, 0);
  ASSERT_TRUE(catalog
                  .WriteDiskSlot(*slotPos, slot.diskName, slot.listPos,
                                 static_cast<std::int16_t>(slot.fileCount - 1), slot.freeK)
                  .ok());
  ASSERT_TRUE(catalog.Flush().ok());
}

TEST_F(ShellCollectionTest, DupesCountOnlyRowsCurrentForTheCatalogsLists) {
  ASSERT_NO_FATAL_FAILURE(FillHashes());
  ASSERT_NO_FATAL_FAILURE(CutLastEntry(home, "COPY"));
  const std::string gameSum = Sha1Of(game);
  const std::string readmeSum = Sha1Of(readme);
  const std::string size = std::to_string(readme.size());
  // COPY's rows describe a list the catalog no longer holds: DATA.BIN is
  // then on ONE alone, and ONE has a file nowhere else.
  const testing::RunResult dupes = Quill({"dupes"});
  EXPECT_EQ(dupes.status, 0) << dupes.errors;
  EXPECT_EQ(Lines(dupes.output),
            (std::vector<std::string>{"3000\t" + gameSum + "\tONE\t\\GAME.EXE",
                                      "3000\t" + gameSum + "\tTWO\t\\GAME.EXE", "",
                                      size + "\t" + readmeSum + "\tONE\t\\README.TXT",
                                      size + "\t" + readmeSum + "\tTWO\t\\README.TXT"}));
  const testing::RunResult disks = Quill({"dupes", "--disks"});
  EXPECT_EQ(disks.status, 1) << disks.errors;
  EXPECT_EQ(disks.output, "");
}

// A rom line as TOSEC writes them, of the bytes of path.
std::string RomLine(const std::string& name, const std::string& path) {
  const ToolDigests d = DigestsOf(path);
  std::string md5 = d.md5;
  // Digests in capitals, as some DAT tools write them.
  for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "\t\t<rom name=\"" + name + "\" size=\"" + std::to_string(d.size) + "\" crc=\"" + d.crc32 +
         "\" md5=\"" + md5 + "\" sha1=\"" + d.sha1 + "\"/>\n";
}

std::string Game(const std::string& name, const std::string& roms) {
  return "\t<game name=\"" + name + "\">\n\t\t<description>" + name + "</description>\n" + roms +
         "\t</game>\n";
}

constexpr char kDatHead[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n\t<header>\n\t\t<name>IBM PC Compatibles - Games - [IMG]</name>\n"
    "\t\t<description>IBM PC Compatibles - Games - [IMG] (TOSEC-v2024-01-01_CM)</description>\n"
    "\t\t<category>TOSEC</category>\n\t\t<version>2024-01-01</version>\n"
    "\t\t<author>Test</author>\n\t</header>\n";

TEST_F(ShellCollectionTest, MatchTellsImagesDecodedImagesAndGamesOfFiles) {
  ASSERT_NO_FATAL_FAILURE(FillHashes());
  // dsktrans gives back the very raw image it was given.
  ASSERT_EQ(DigestsOf(temp / "four-decoded.img").sha1, DigestsOf(fourRaw).sha1);
  const std::string gameFile = temp.Write("rom/GAME.EXE", game);
  const std::string ownFile = temp.Write("rom/OWN.TXT", own);
  const std::string dat = temp.Write(
      "games.dat",
      std::string(kDatHead) + Game("One (1990)(Maker)", RomLine("One (1990)(Maker).img", one)) +
          Game("Four (1991)(Maker)", RomLine("Four (1991)(Maker).img", fourRaw)) +
          Game("Game Pack (1992)(Maker)",
               RomLine("GAME.EXE", gameFile) + RomLine("OWN.TXT", ownFile)) +
          Game("Missing (1993)(Maker)",
               "\t\t<rom name=\"Missing (1993)(Maker).img\" size=\"737280\" crc=\"12345678\" "
               "sha1=\"0000000000000000000000000000000000000000\"/>\n") +
          "</datafile>\n");
  const testing::RunResult matched = Quill({"match", dat});
  EXPECT_EQ(matched.status, 0) << matched.errors;
  EXPECT_EQ(Lines(matched.output),
            (std::vector<std::string>{
                "ONE\tOne (1990)(Maker)\tOne (1990)(Maker).img\timage",
                "TWO\tGame Pack (1992)(Maker)\tGAME.EXE\tfiles",
                "TWO\tGame Pack (1992)(Maker)\tOWN.TXT\tfiles",
                "FOUR\tFour (1991)(Maker)\tFour (1991)(Maker).img\tdecoded image",
            }));
  EXPECT_EQ(matched.errors, "");
  const testing::RunResult missing = Quill({"match", "--missing", dat});
  EXPECT_EQ(missing.status, 0) << missing.errors;
  EXPECT_EQ(missing.output, "Missing (1993)(Maker)\n");

  // A DAT none of whose games is catalogued.
  const std::string other =
      temp.Write("other.dat", std::string(kDatHead) +
                                  Game("Gone (1980)(Nobody)",
                                       "\t\t<rom name=\"gone.img\" size=\"1\" "
                                       "crc=\"00000001\"/>\n") +
                                  "</datafile>\n");
  const testing::RunResult none = Quill({"match", other});
  EXPECT_EQ(none.status, 1) << none.errors;
  EXPECT_EQ(none.output, "");
  // Several DATs at once, in their order; --missing of both.
  const testing::RunResult both = Quill({"match", "--missing", dat, other});
  EXPECT_EQ(both.status, 0) << both.errors;
  EXPECT_EQ(both.output, "Missing (1993)(Maker)\nGone (1980)(Nobody)\n");
}

TEST_F(ShellCollectionTest, HostileOrHugeDatIsRefusedBeforeTheIndexIsRead) {
  std::string deep = "<datafile>";
  for (int k = 0; k < 100; ++k) deep += "<game>";
  const std::string huge = temp / "huge.dat";
  ASSERT_EQ(fattest::Sh("truncate -s 300M " + Quote(huge)), 0);
  struct Case {
    std::string name;
    std::string text;  // empty: the file is made otherwise
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"entities.dat",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY a \"aaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<datafile><game name=\"&b;\"/>"
       "</datafile>\n",
       "refused"},
      {"external.dat",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "\n<datafile><game name=\"g\"><description>&x;</description></game></datafile>\n",
       "refused"},
      {"deep.dat", deep, "refused"},
      {"huge.dat", "", "refused"},
      {"notxml.dat", "name,size,crc\nOne,737280,12345678\n", "refused"},
      {"absent.dat", "", "Unable to read the DAT file"},
  };
  for (const Case& c : cases) {
    const std::string path =
        c.text.empty() ? std::string(temp / c.name) : temp.Write(c.name, c.text);
    const testing::RunResult r = Quill({"match", path});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.output, "") << c.name;
    EXPECT_NE(r.errors.find("quillbox match: "), std::string::npos) << c.name << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.reason), std::string::npos) << c.name << ": " << r.errors;
    EXPECT_EQ(r.errors.find("/etc/passwd"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("root:"), std::string::npos) << r.errors;
  }
}

TEST_F(ShellCollectionTest, ExportedDatIsReadBackByMatch) {
  // Without hashes no image can be listed: an empty DAT, the disks said left out.
  const std::string empty = temp / "empty.dat";
  const testing::RunResult unhashed = Quill({"export", "--format", "dat", "--output", empty});
  EXPECT_EQ(unhashed.status, 0) << unhashed.errors;
  EXPECT_NE(unhashed.errors.find("4 disk(s) left out"), std::string::npos) << unhashed.errors;
  EXPECT_EQ(Quill({"match", empty}).status, 1);

  ASSERT_NO_FATAL_FAILURE(FillHashes());
  const std::string dat = temp / "collection.dat";
  const testing::RunResult exported = Quill({"export", "--format=dat", "--output", dat});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_EQ(exported.errors, "");
  EXPECT_EQ(exported.output, "");
  const testing::RunResult matched = Quill({"match", dat});
  EXPECT_EQ(matched.status, 0) << matched.errors;
  EXPECT_EQ(Lines(matched.output), (std::vector<std::string>{
                                       "ONE\tONE\tone.img\timage",
                                       "TWO\tTWO\ttwo.img\timage",
                                       "COPY\tCOPY\tcopy.img\timage",
                                       "FOUR\tFOUR\tfour.imd\timage",
                                   }));
  // The same document on standard output.
  const testing::RunResult shown = Quill({"export", "--format", "dat"});
  EXPECT_EQ(shown.status, 0) << shown.errors;
  EXPECT_EQ(shown.output, ReadWhole(dat));
  // Never over the program's own files.
  const std::string catalogFile = home + "/EMPTY.QX7";
  const std::string before = ReadWhole(catalogFile);
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"export", "--format", "dat", "--output", catalogFile},
        {"export", "--format", "dfxml", "--output", home + "/EMPTY.QXI"}}) {
    const testing::RunResult r = Quill(wrong);
    EXPECT_EQ(r.status, 2) << wrong.back();
    EXPECT_NE(r.errors.find("quillbox export: "), std::string::npos) << r.errors;
  }
  EXPECT_EQ(ReadWhole(catalogFile), before);
}

TEST_F(ShellCollectionTest, ExportedDfxmlIsValidAndHoldsEveryFile) {
  ASSERT_NO_FATAL_FAILURE(FillHashes());
  const std::string document = temp / "collection.xml";
  const testing::RunResult exported = Quill({"export", "--format", "dfxml", "--output", document});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_EQ(test::DfxmlSchemaProblems(document), "");
  // Every file of every disk, each with the SHA-1 sha1sum gives for it.
  const std::string text = ReadWhole(document);
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<fileobject"), 10u);
  EXPECT_EQ(count("<diskimageobject"), 4u);
  EXPECT_EQ(count(Sha1Of(game)), 3u);
  EXPECT_EQ(count(Sha1Of(data)), 2u);
  EXPECT_EQ(count(DigestsOf(one).sha1), 1u);
}

}  // namespace
}  // namespace qb::shelltest
