// Reports to the printer: the lines go to a print command's standard input.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "query/report_commands.h"
#include "query/report_test_support.h"
#include "support/tmux_session.h"
#include "support/watchdog.h"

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
  const std::string out = home + "/printed.txt";
  session.printerCommand = "cat > " + Quoted(out);
  session.settings.bodyLinesPerPage = 2;  // R = 6: one page

  ReportToPrint(session);

  const std::vector<std::string> page =
      test::ExpectedPage("TEST.QX7", kHeading1, kRule1,
                         {Row3("F0001.TXT    D1         ", "F0003.TXT    D1         ", kBlankCell),
                          Row3("F0002.TXT    D1         ", "F0004.TXT    D1         ", kBlankCell)},
                         1, 1);
  EXPECT_EQ(ReadAll(out), test::CrLfText(page));  // blanks for empty cells, never code 0
  // 36 characters: the box's rule for a rest of exactly one line width breaks it.
  EXPECT_EQ(ScreenText(console.screen(), 16, 39, 74), "Printing 1 pages.   Please stand    ");
  EXPECT_EQ(ScreenText(console.screen(), 17, 39, 41), "by.");
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
  EXPECT_FALSE(std::filesystem::exists(ReportPath()));
}

TEST_F(ReportPrinterTest, AFailingCommandIsADeviceError) {
  struct Case {
    const char* name;
    std::string command;
    int bodyLines;
    std::string message;  // the messageLine afterwards: the command's first error line
  };
  const Case cases[] = {
      {"exits with a failure status", "cat > /dev/null; exit 3", 2, ""},
      // Some 240 kB on one page: far more than a pipe holds, so writing must
      // meet the closed pipe although the command itself ends well.
      {"stops reading", "head -c 10 > /dev/null", 3000, ""},
      {"says why", "cat > /dev/null; printf 'lp: No default destination.\\nmore\\n' >&2; exit 1", 2,
       "lp: No default destination."},
      {"says why without reading", "echo 'lpr: printer is offline' >&2; exit 2", 3000,
       "lpr: printer is offline"},
      {"the first line with text, control characters as blanks",
       "cat > /dev/null; printf '\\n\\r\\n  lp:\\tbad\\001 printer  \\nnext\\n' >&2; exit 1", 2,
       "lp: bad  printer"},
      {"letters of code page 437 stay",
       "cat > /dev/null; printf 'lp: caf\\303\\251 ferm\\303\\251\\n' >&2; exit 1", 2,
       "lp: caf\x82 ferm\x82"},
      {"other characters show as one question mark",
       "cat > /dev/null; printf 'lp: doesn\\342\\200\\231t exist \\377\\376\\n' >&2; exit 1", 2,
       "lp: doesn?t exist ?"},
      {"no line end", "cat > /dev/null; printf 'lp: cut short' >&2; exit 1", 2, "lp: cut short"},
      // Three lines of the box, cut after the last word that fits.
      {"a long line is cut to the box",
       "cat > /dev/null; for i in $(seq 1 40); do printf 'word%02d ' $i; done >&2; exit 1", 2,
       "word01 word02 word03 word04 word05 word06 word07 word08 word09 word10 word11 word12 "
       "word13 word14 word15"},
  };
  struct sigaction before {};
  ::sigaction(SIGPIPE, nullptr, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.printerCommand = c.command;
    session.settings.bodyLinesPerPage = c.bodyLines;
    session.messageLine.clear();
    const int bells = term.bells();
    term.Type("\r");

    ReportToPrint(session);

    EXPECT_EQ(ScreenText(console.screen(), 24, 2, 1 + static_cast<int>(kDeviceError.size())),
              kDeviceError);
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(term.pendingKeys(), 0u);
    EXPECT_EQ(session.messageLine, c.message);
    struct sigaction after {};
    ::sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
}

TEST_F(ReportPrinterTest, ACommandThatCannotBeFoundSaysSo) {
  session.printerCommand = "/nonexistent/quillbox-printer";
  session.settings.bodyLinesPerPage = 2;
  term.Type("\r");
  ReportToPrint(session);
  EXPECT_EQ(ScreenText(console.screen(), 24, 2, 1 + static_cast<int>(kDeviceError.size())),
            kDeviceError);
  // The shell's own words, whichever shell it is.
  EXPECT_NE(session.messageLine.find("/nonexistent/quillbox-printer"), std::string::npos)
      << session.messageLine;
  EXPECT_NE(session.messageLine.find("not found"), std::string::npos) << session.messageLine;
}

// A command that takes nothing for the stall limit, or does not end once it
// has all, is a failed printer: it is ended (its whole pipeline) and the
// program goes on.
TEST_F(ReportPrinterTest, AStuckCommandIsEndedAsADeviceError) {
  const test::Watchdog watchdog(60);
  session.printerStallLimit = std::chrono::milliseconds(300);
  // A sleeper that notes its own process id in file.
  const auto sleeper = [&](const std::string& file, const std::string& redirections = "") {
    return "sh -c 'echo $$ > \"$0\"; exec sleep 1000" + redirections + "' " +
           Quoted(home + "/" + file);
  };
  struct Case {
    const char* name;
    std::string command;
    int bodyLines;
    std::vector<std::string> pidFiles;
  };
  const Case cases[] = {
      {"never reads, the report fits the pipe", sleeper("a"), 2, {"a"}},
      {"never reads, the report does not fit", sleeper("b"), 3000, {"b"}},
      {"reads all, never ends", "cat > /dev/null; " + sleeper("c"), 3000, {"c"}},
      {"closes its input, never ends", sleeper("d", " 0<&-"), 3000, {"d"}},
      {"a pipeline", sleeper("e") + " | " + sleeper("f"), 3000, {"e", "f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.printerCommand = c.command;
    session.settings.bodyLinesPerPage = c.bodyLines;
    term.Type("\r");
    const auto start = std::chrono::steady_clock::now();

    ReportToPrint(session);

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ScreenText(console.screen(), 24, 2, 1 + static_cast<int>(kDeviceError.size())),
              kDeviceError);
    EXPECT_EQ(session.messageLine, "");
    EXPECT_EQ(term.pendingKeys(), 0u);
    for (const std::string& file : c.pidFiles) {
      const pid_t pid = static_cast<pid_t>(std::stol(ReadAll(home + "/" + file)));
      ASSERT_GT(pid, 1);
      EXPECT_TRUE(testing::ProcessEnded(pid)) << file << ": the command still runs";
    }
  }
}

// The command's error output is read while it is fed, so a command that
// writes more of it than a pipe holds still gets the whole report.
TEST_F(ReportPrinterTest, ErrorOutputNeverHoldsThePrinterUp) {
  const test::Watchdog watchdog(60);
  session.printerStallLimit = std::chrono::milliseconds(2000);
  const std::string out = home + "/printed.txt";
  session.printerCommand = "head -c 300000 /dev/zero | tr '\\0' e >&2; cat > " + Quoted(out);
  session.settings.bodyLinesPerPage = 3000;

  ReportToPrint(session);

  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
  const std::string printed = ReadAll(out);
  EXPECT_NE(printed.find("F0004.TXT    D1"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\f\r\n");
}

}  // namespace
}  // namespace qb
