// Two QuillBox programs on one catalog, each a process of its own running
// the real start-up and command loop: the first holds the catalog, the
// second reads it and is refused every change until the first lets it go;
// a rebuild or a sort hands the hold on to the new file. After both end,
// everything either program reported as done is in the catalog.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "command/settings.h"
#include "platform/fat_test_support.h"
#include "support/catalog_reads.h"
#include "support/program_peer.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using test::ProgramPeer;

const std::string kInUseOpened =
    "Database TEST.QX7 is in use by another QuillBox; opened for reading only.";
const std::string kInUseRefused = "Database TEST.QX7 is in use by another QuillBox; not changed.";
const std::string kAdded = "Disk WORK1 added to database O.K.";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TwoProgramsTest : public ::testing::Test {
 protected:
  TwoProgramsTest() {
    EXPECT_TRUE(CreateCatalog(home, "TEST.QX7", 10).ok());
    Settings settings;
    settings.catalogName = "TEST.QX7";
    EXPECT_EQ(WriteSettings(home, settings), 0);
    image = temp / "work1.img";
    using fattest::Quote;
    EXPECT_EQ(fattest::Sh("mkfs.fat -C -n WORK1 " + Quote(image) + " 720 >/dev/null"), 0);
    const std::string file = temp.Write("src/A.TXT", "a");
    EXPECT_EQ(fattest::Sh("mcopy -i " + Quote(image) + " " + Quote(file) + " ::"), 0);
  }

  std::vector<std::pair<char, std::string>> Drives() const { return {{'A', image}}; }

  // Add/Update of WORK1 from the main menu, up to the main screen again;
  // true when the program said it added the disk.
  static bool AddWork1(ProgramPeer& program) {
    program.Keys("ua");
    if (!Has(program.screen(), "Place a disk in Drive A:")) return false;
    program.Keys("\r");
    const bool added = Has(program.screen(), kAdded);
    program.Keys("\x1b");
    return added;
  }

  // After the programs ended: every disk a program said it added is in the
  // catalog, read afresh as a new start would.
  void NothingReportedIsMissing(const std::vector<const ProgramPeer*>& programs) {
    bool reported = false;
    for (const ProgramPeer* p : programs) {
      for (const std::string& screen : p->screens()) reported = reported || Has(screen, kAdded);
    }
    Catalog again;
    ASSERT_TRUE(again.Load(home, "TEST.QX7").ok());
    std::optional<std::int32_t> slot;
    ASSERT_TRUE(test::ReadInto(again.FindDiskSlot("WORK1"), slot));
    if (reported) {
      EXPECT_NE(slot, std::nullopt) << "WORK1 was reported added and is missing";
    }
  }

  qb::TempFolder temp;
  std::string home = temp.MakeFolder("home");
  std::string image;
};

// The lost update: one program compresses (its file is replaced by a
// rename), the other then adds a disk. The second is refused while the
// first holds the catalog, and adds the disk once the first has ended.
TEST_F(TwoProgramsTest, SecondProgramIsRefusedUntilTheFirstEnds) {
  ProgramPeer first(home, Drives());
  ASSERT_FALSE(first.ended());
  EXPECT_FALSE(Has(first.MessageBox(), "in use"));
  ProgramPeer second(home, Drives());
  ASSERT_FALSE(second.ended());
  EXPECT_EQ(second.MessageBox(), kInUseOpened);

  first.Keys("tc");  // Utilities, Compress Data
  EXPECT_EQ(first.MessageBox(), "Database TEST.QX7 compressed O.K.");

  const int bells = second.bells();
  second.Keys("ua");  // Update, Add/Update Disk(s): refused before it asks for a diskette
  EXPECT_EQ(second.MessageBox(), kInUseRefused);
  EXPECT_EQ(second.bells(), bells + 1);
  if (Has(second.screen(), "Place a disk in Drive A:")) {
    second.Keys("\r");  // without the hold, it would write into the replaced file
    second.Keys("\x1b");
  }
  NothingReportedIsMissing({&first, &second});
  for (const char* keys : {"tc", "td", "ud"}) {  // Compress, Sort, Delete Disk(s)
    second.Keys(keys);
    EXPECT_EQ(second.MessageBox(), kInUseRefused) << keys;
    second.Keys("\x1b\x1b");
  }

  first.Keys("ae");  // Action, Exit
  ASSERT_TRUE(first.ended());
  EXPECT_EQ(first.status(), 0);

  // The first has let the catalog go: the second now holds it and writes.
  EXPECT_TRUE(AddWork1(second));
  second.Keys("ae");
  ASSERT_TRUE(second.ended());
  NothingReportedIsMissing({&first, &second});
  Catalog again;
  ASSERT_TRUE(again.Load(home, "TEST.QX7").ok());
  EXPECT_EQ(again.usedCount(), 1);
}

// A rebuild or a sort puts a new file in place of the catalog: the hold goes
// with it, so a program started afterwards is refused, while the first one
// goes on writing the new file. A reader sees the writer's changes on its
// next main screen.
class HoldMovesTest : public TwoProgramsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HoldMovesTest, ProgramStartedAfterARebuildIsRefused) {
  ProgramPeer first(home, Drives());
  first.Keys(GetParam());
  EXPECT_FALSE(Has(first.MessageBox(), "in use")) << first.MessageBox();

  ProgramPeer second(home, Drives());
  EXPECT_EQ(second.MessageBox(), kInUseOpened);
  second.Keys("ua");
  EXPECT_EQ(second.MessageBox(), kInUseRefused);
  if (Has(second.screen(), "Place a disk in Drive A:")) {
    second.Keys("\r");
    second.Keys("\x1b");
  }

  EXPECT_TRUE(AddWork1(first));
  second.Keys("\x1b");  // one more turn of the loop: the main screen again
  EXPECT_TRUE(Has(second.screen(), " Used # Disks: 1 ")) << second.screen();

  first.Keys("ae");
  second.Keys("ae");
  EXPECT_TRUE(first.ended() && second.ended());
  NothingReportedIsMissing({&first, &second});
}

std::string RebuildName(const ::testing::TestParamInfo<const char*>& info) {
  const std::string names[] = {"Compress", "Expand", "SortByName", "SortByFreeSpace"};
  return names[info.index];
}

// Compress, Expand to 20 slots, Sort by Disknames, Sort by Free Space.
INSTANTIATE_TEST_SUITE_P(Rebuilds, HoldMovesTest, ::testing::Values("tc", "te20\r", "td", "tp"),
                         RebuildName);

}  // namespace
}  // namespace qb
