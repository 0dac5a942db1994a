// Reports to the printer: the lines go to a print command's standard input.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "query/report_commands.h"
#include "query/report_test_support.h"

namespace qb {
namespace {

using test::kBlankCell;
using test::Row3;

const std::string kHeading1 =
    "  File  Name     Disk        File  Name     Disk        File  Name     Disk    ";
const std::string kRule1 =
    " ============ ===========   ============ ===========   ============ ===========";
const std::string kDeviceError =
    " Device error -- unable to complete report.  Press Return to continue.";

class ReportPrinterTest : public test::ReportSessionTest {
 protected:
  void SetUp() override {
    ReportSessionTest::SetUp();
    UseCatalog({{"D1", 10, test::NumberedFiles("F", 4)}});
  }
  std::string Quoted(const std::string& path) { return "'" + path + "'"; }
};

TEST_F(ReportPrinterTest, TheCommandReceivesThePages) {
  const std::string out = home / "printed.txt";
  session.printerCommand = "cat > " + Quoted(out);
  session.settings.bodyLinesPerPage = 2;  // R = 6: one page

  ReportToPrint(session);

  const std::vector<std::string> page = test::ExpectedPage(
      "TEST.QX7", kHeading1, kRule1,
      {Row3("F0001.TXT    D1         ", "F0003.TXT    D1         ", kBlankCell),
       Row3("F0002.TXT    D1         ", "F0004.TXT    D1         ", kBlankCell)},
      1, 1);
  EXPECT_EQ(ReadAll(out), test::CrLfText(page));  // blanks for empty cells, never code 0
  // 36 characters: the box's rule for a rest of exactly one line width breaks it.
  EXPECT_EQ(ScreenText(con.screen(), 16, 39, 74), "Printing 1 pages.   Please stand    ");
  EXPECT_EQ(ScreenText(con.screen(), 17, 39, 41), "by.");
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
  EXPECT_FALSE(std::filesystem::exists(ReportPath()));
}

TEST_F(ReportPrinterTest, AFailingCommandIsADeviceError) {
  struct Case {
    const char* name;
    std::string command;
    int bodyLines;
  };
  const Case cases[] = {
      {"exits with a failure status", "cat > /dev/null; exit 3", 2},
      {"cannot be started", "/nonexistent/quillbox-printer", 2},
      // Some 240 kB on one page: far more than a pipe holds, so writing must
      // meet the closed pipe although the command itself ends well.
      {"stops reading", "head -c 10 > /dev/null", 3000},
  };
  struct sigaction before {};
  ::sigaction(SIGPIPE, nullptr, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.printerCommand = c.command;
    session.settings.bodyLinesPerPage = c.bodyLines;
    const int bells = term.bells();
    term.Type("\r");

    ReportToPrint(session);

    EXPECT_EQ(ScreenText(con.screen(), 24, 2, 1 + static_cast<int>(kDeviceError.size())),
              kDeviceError);
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(term.pending_keys(), 0u);
    EXPECT_EQ(session.messageLine, "");
    struct sigaction after {};
    ::sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
}

}  // namespace
}  // namespace qb
