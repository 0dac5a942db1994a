// Catalogs without file entries give a notice for every report type and
// destination, and nothing else.
#include <filesystem>
#include <string>
#include <vector>

#include "query/report_commands.h"
#include "query/report_test_support.h"

namespace qb {
namespace {

// The exact text expected on row 24 from column 2 onward, leading space included; it is compared
// character for character, so any change to the program's wording must be copied here as it
// stands.
const std::string kNotice = " Databse TEST.QX7 has no filenames.  Press Return to continue.";

class ReportEmptyTest : public test::ReportSessionTest {};

TEST_F(ReportEmptyTest, NoFileEntriesGiveTheNotice) {
  // Two kinds of catalog: one with no disks at all, and one whose disks exist but hold no files,
  // one of them with an unknown free space (-1).
  const std::vector<std::vector<test::FixtureDisk>> catalogs = {
      {},                                         // no disks at all
      {{"EMPTY1", 360, {}}, {"EMPTY2", -1, {}}},  // disks without files
  };
  const std::string out = home + "/printed.txt";
  // Printing goes to a file under the test home, so the final check can show that no printed
  // output was produced.
  session.printerCommand = "cat > '" + out + "'";
  // A running count over all 30 runs (2 catalogs × 5 types × 3 destinations); each run must add
  // exactly one bell.
  int bells = 0;
  for (std::size_t k = 0; k < catalogs.size(); ++k) {
    TempFolder catalogHome;
    ASSERT_TRUE(
        test::WriteCatalogFixture(session.catalog, catalogHome.path(), "TEST.QX7", catalogs[k])
            .ok());
    for (int type = 1; type <= 5; ++type) {
      for (auto command : {ReportToPrint, ReportToScreen, ReportToFile}) {
        SCOPED_TRACE("catalog " + std::to_string(k) + ", type " + std::to_string(type));
        session.settings.reportType = type;
        // One Return is queued before each run for the notice to consume; the pending-key check
        // below shows it was taken.
        term.Type("\r");
        command(session);
        EXPECT_EQ(ScreenText(console.screen(), 24, 2, 1 + static_cast<int>(kNotice.size())),
                  kNotice);
        EXPECT_EQ(term.bells(), ++bells);
        EXPECT_EQ(term.pendingKeys(), 0u);
        // Waits grow in step with bells, so each run waits for a key once, at the notice.
        EXPECT_TRUE(term.waits.size() == static_cast<std::size_t>(bells));  // the notice's only
        EXPECT_TRUE(console.clockRunning());
        EXPECT_EQ(session.messageLine, "");
      }
    }
  }
  // After all 30 runs, neither the report file nor the printer output exists.
  EXPECT_FALSE(std::filesystem::exists(ReportPath()));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace qb
