// dupes over a real index: groups of copies, the most wasted bytes first,
// and disks whose every file is elsewhere; a stale disk never counts.
#include "collection/dupe_lines.h"

#include <gtest/gtest.h>

#include "collection/collection_fixture.h"

namespace qb {
namespace {

using DupeLinesTest = test::CollectionFixture;

TEST_F(DupeLinesTest, GroupsOfCopiesMostWastedFirstWithABlankLineBetween) {
  const std::string g = "3000\t" + test::HashesOf(game).sha1 + "\t";
  const std::string d = "5000\t" + test::HashesOf(data).sha1 + "\t";
  const std::string r = "16\t" + test::HashesOf(readme).sha1 + "\t";
  IndexView view = View();
  test::Collected all;
  ASSERT_TRUE(WriteDupeLines(view, catalog, 0, all.Sink()).ok());
  EXPECT_EQ(all.text, g + "ALPHA\t\\SUB\\GAME.EXE\n" + g + "BETA\t\\SUB\\GAME.EXE\n" + g +
                          "GAMMA\t\\SUB\\GAME.EXE\n\n" + d + "ALPHA\t\\SUB\\DATA.BIN\n" + d +
                          "GAMMA\t\\SUB\\DATA.BIN\n\n" + r + "ALPHA\t\\README.TXT\n" + r +
                          "BETA\t\\README.TXT\n" + r + "GAMMA\t\\README.TXT\n" + r +
                          "DELTA\t\\README.TXT\n");

  test::Collected large;
  ASSERT_TRUE(WriteDupeLines(view, catalog, 3001, large.Sink()).ok());
  EXPECT_EQ(large.text, d + "ALPHA\t\\SUB\\DATA.BIN\n" + d + "GAMMA\t\\SUB\\DATA.BIN\n");
  test::Collected none;
  ASSERT_TRUE(WriteDupeLines(view, catalog, 5001, none.Sink()).ok());
  EXPECT_EQ(none.text, "");
}

TEST_F(DupeLinesTest, DisksWhoseFilesAreAllElsewhereWithTheIdenticalOnesSaidSo) {
  IndexView view = View();
  test::Collected lines;
  ASSERT_TRUE(WriteRedundantDiskLines(view, catalog, lines.Sink()).ok());
  // BETA's notes are on no other disk.
  EXPECT_EQ(lines.text,
            "ALPHA\tBETA, GAMMA, DELTA\tidentical to GAMMA\n"
            "GAMMA\tALPHA, BETA, DELTA\tidentical to ALPHA\n"
            "DELTA\tALPHA, BETA, GAMMA\n");
}

}  // namespace
}  // namespace qb
