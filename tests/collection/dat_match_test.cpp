// match over a real index: a DAT written by hand in TOSEC's layout that
// lists raw images, the raw image an ImageDisk image decodes to, a game of
// several files, a game known by its CRC alone, and one no diskette is.
#include "collection/dat_match.h"

#include <gtest/gtest.h>

#include "collection/collection_fixture.h"
#include "platform/content_hash.h"

namespace qb {
namespace {

class DatMatchTest : public test::CollectionFixture {
 protected:
  // Builds one rom element from the host file's own size and digests, so the DAT names exactly the
  // bytes the fixture indexed; with crcOnly the rom carries only size and CRC, which is how the
  // Data game is told by its CRC alone.
  static std::string RomLine(const std::string& name, const std::string& path, bool crcOnly) {
    const Hashes h = test::HashesOf(path);
    std::string line = "\t\t<rom name=\"" + name + "\" size=\"" +
                       std::to_string(std::filesystem::file_size(path)) + "\" crc=\"" +
                       Crc32Text(*h.crc32) + "\"";
    // Digests in capitals, as some DAT tools write them.
    std::string md5 = h.md5, sha1 = h.sha1;
    // Only the MD5 is put in capitals; the SHA-1 is written as HashesOf gives it.
    for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!crcOnly) line += " md5=\"" + md5 + "\" sha1=\"" + sha1 + "\"";
    return line + "/>\n";
  }

  // Lists five games in this order: Alpha (ALPHA's raw image), Beta (BETA's raw image), Game Pack
  // (GAME.EXE and README.TXT), Data (DATA.BIN by CRC only) and Missing, whose digests belong to no
  // indexed file. The match lines below follow this game order within each disk.
  std::string HandWrittenDat() {
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
           "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
           "<datafile>\n\t<header>\n\t\t<name>IBM PC Compatibles - Games - [IMG]</name>\n"
           "\t\t<description>IBM PC Compatibles - Games - [IMG] (TOSEC-v2024-01-01_CM)"
           "</description>\n\t\t<category>TOSEC</category>\n\t\t<version>2024-01-01</version>\n"
           "\t\t<author>Test</author>\n\t</header>\n"
           "\t<game name=\"Alpha (1990)(Maker)\">\n\t\t<description>Alpha (1990)(Maker)"
           "</description>\n" +
           RomLine("Alpha (1990)(Maker).img", alphaImage, false) +
           "\t</game>\n\t<game name=\"Beta "
           "(1991)(Maker)\">\n\t\t<description>Beta</description>\n" +
           RomLine("Beta (1991)(Maker).img", betaImage, false) +
           "\t</game>\n\t<game name=\"Game Pack (1992)(Maker)\">\n\t\t<description>Pack"
           "</description>\n" +
           RomLine("GAME.EXE", game, false) + RomLine("README.TXT", readme, false) +
           "\t</game>\n\t<game name=\"Data "
           "(1994)(Maker)\">\n\t\t<description>Data</description>\n" +
           RomLine("DATA.BIN", data, true) +
           "\t</game>\n\t<game name=\"Missing (1993)(Maker)\">\n\t\t<description>Gone"
           "</description>\n\t\t<rom name=\"Missing (1993)(Maker).img\" size=\"737280\" "
           "crc=\"12345678\" sha1=\"0000000000000000000000000000000000000000\"/>\n"
           "\t</game>\n</datafile>\n";
  }
};

// GAMMA's own image digests are those of the .imd file, so it meets Alpha only through its decoded
// digests, which the fixture set to ALPHA's raw image. DELTA holds README.TXT alone and so
// completes no game. STALE's catalog fingerprint no longer agrees with the index, and it gives no
// line although its files equal ALPHA's.
TEST_F(DatMatchTest, EachDiskIsToldByImageDecodedImageOrFilesAndTheRestIsMissing) {
  Result<DatFile> dat = ParseDat(HandWrittenDat());
  ASSERT_TRUE(dat.ok()) << dat.error().message;
  const std::vector<DatFile> dats = {*dat};
  IndexView view = View();
  Result<MatchReport> report = MatchDats(view, dats);
  ASSERT_TRUE(report.ok()) << report.error().message;

  test::Collected lines;
  // One tab-separated line per matched rom: disk name, game name, rom name, and how the disk was
  // told.
  ASSERT_TRUE(WriteMatchLines(*report, catalog, dats, lines.Sink()).ok());
  EXPECT_EQ(lines.text,
            "ALPHA\tAlpha (1990)(Maker)\tAlpha (1990)(Maker).img\timage\n"
            "ALPHA\tGame Pack (1992)(Maker)\tGAME.EXE\tfiles\n"
            "ALPHA\tGame Pack (1992)(Maker)\tREADME.TXT\tfiles\n"
            "ALPHA\tData (1994)(Maker)\tDATA.BIN\tfiles\n"
            "BETA\tBeta (1991)(Maker)\tBeta (1991)(Maker).img\timage\n"
            "BETA\tGame Pack (1992)(Maker)\tGAME.EXE\tfiles\n"
            "BETA\tGame Pack (1992)(Maker)\tREADME.TXT\tfiles\n"
            "GAMMA\tAlpha (1990)(Maker)\tAlpha (1990)(Maker).img\tdecoded image\n"
            "GAMMA\tGame Pack (1992)(Maker)\tGAME.EXE\tfiles\n"
            "GAMMA\tGame Pack (1992)(Maker)\tREADME.TXT\tfiles\n"
            "GAMMA\tData (1994)(Maker)\tDATA.BIN\tfiles\n");

  test::Collected missing;
  ASSERT_TRUE(WriteMissingLines(*report, dats, missing.Sink()).ok());
  // Every other game is matched by some disk, so only Missing is listed.
  EXPECT_EQ(missing.text, "Missing (1993)(Maker)\n");
}

TEST_F(DatMatchTest, AGameIsMatchedByFilesOnlyWhenEveryRomIsOnTheDisk) {
  // BETA holds GAME.EXE and README.TXT but not DATA.BIN; a rom without a
  // digest can never be told, so its game is matched by no disk.
  std::string dat = "<datafile><game name=\"Three\"><description>3</description>";
  // Each rom carries a size and a SHA-1 but no CRC, so a disk can match these roms only by SHA-1.
  for (const auto& [name, path] :
       {std::pair{"GAME.EXE", game}, {"README.TXT", readme}, {"DATA.BIN", data}}) {
    const Hashes h = test::HashesOf(path);
    dat += "<rom name=\"" + std::string(name) + "\" size=\"" +
           std::to_string(std::filesystem::file_size(path)) + "\" sha1=\"" + h.sha1 + "\"/>";
  }
  // Undumped's single rom has a size and nothing else.
  dat +=
      "</game><game name=\"Undumped\"><description>u</description>"
      "<rom name=\"README.TXT\" size=\"16\"/></game></datafile>";
  Result<DatFile> parsed = ParseDat(dat);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  IndexView view = View();
  Result<MatchReport> report = MatchDats(view, {*parsed});
  ASSERT_TRUE(report.ok());
  // m.order is the disk's place in the catalog: ALPHA 0, BETA 1, GAMMA 2, DELTA 3, STALE 4.
  std::vector<std::pair<std::size_t, MatchWay>> got;
  for (const DiskMatch& m : report->matches) {
    EXPECT_EQ(m.place.game, 0u);
    got.emplace_back(m.order, m.way);
  }
  // ALPHA and GAMMA each hold all three files, giving three rom matches apiece. BETA lacks
  // DATA.BIN and DELTA has only README.TXT, so neither matches the game at all.
  const std::vector<std::pair<std::size_t, MatchWay>> expected = {
      {0, MatchWay::kFiles}, {0, MatchWay::kFiles}, {0, MatchWay::kFiles},
      {2, MatchWay::kFiles}, {2, MatchWay::kFiles}, {2, MatchWay::kFiles}};
  EXPECT_EQ(got, expected);
  // DatPlace{0, 1} names DAT 0, game 1, which is Undumped. Three is not listed because ALPHA and
  // GAMMA matched it.
  ASSERT_EQ(report->missing.size(), 1u);
  EXPECT_EQ(report->missing[0], (DatPlace{0, 1}));
}

}  // namespace
}  // namespace qb
