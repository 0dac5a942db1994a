// Report to Print in a real terminal (tmux) with a print command that never
// reads: the program stays responsive, and Esc ends the printing with the
// device error.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "support/catalog_fixture.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace qb {
namespace {

using testing::TmuxSession;

const char kDeviceError[] =
    " Device error -- unable to complete report.  Press Return to continue.";

// The clock's text on the menu line, columns 56 to 65.
std::string ClockText(TmuxSession& tmux) {
  const auto lines = tmux.CaptureLines();
  return lines.empty() || lines[0].size() < 65 ? "" : lines[0].substr(55, 10);
}

class ReportPrinterTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(ReportPrinterTmuxTest, EscEndsAPrinterThatNeverReads) {
  struct Case {
    const char* name;
    int files;
  };
  // A report the pipe holds whole (the program then waits for the command to
  // end), and one some hundred kilobytes long (it waits to write).
  for (const Case& c : {Case{"fits the pipe", 10}, Case{"fills the pipe", 3000}}) {
    SCOPED_TRACE(c.name);
    // The catalog the program opens at start, ready before it starts.
    TempFolder home;
    {
      Catalog catalog;
      ASSERT_TRUE(test::WriteCatalogFixture(catalog, home.path(), "SAMPLE.QX7",
                                            {{"D1", 10, test::NumberedFiles("F", c.files)}})
                      .ok());
    }
    TmuxSession tmux(80, 25,
                     {"sh", "-c",
                      "ulimit -c 0; export LANG=C.UTF-8 TERM=xterm-256color; "
                      "\"$0\" --home \"$1\" --printer \"$2\"; echo \"[exit $?]\"; exec sleep 120",
                      QB_BINARY, home.path(), "echo $$ > '{folder}/printer.pid'; exec sleep 1000"});
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
    tmux.SendKeys({"Enter", "p"});
    ASSERT_TRUE(tmux.WaitForText("Printing ")) << tmux.Capture();
    pid_t printer = -1;
    ASSERT_TRUE(tmux.WaitFor([&](const std::string&) {
      printer = static_cast<pid_t>(std::atol(ReadAll(tmux.folder() + "/printer.pid").c_str()));
      return printer > 1;
    }));

    // Stuck on the printer, the program still keeps its clock going.
    const std::string clock = ClockText(tmux);
    EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return ClockText(tmux) != clock; }, 5000))
        << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Printing "), std::string::npos) << tmux.Capture();

    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(tmux.WaitForText(kDeviceError, 5000)) << tmux.Capture();
    EXPECT_TRUE(testing::ProcessEnded(printer)) << "the print command still runs";
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
      return s.find(kDeviceError) == std::string::npos &&
             s.find("[Configuration Data]") != std::string::npos;
    })) << tmux.Capture();
    tmux.SendKeys({"Enter", "e"});
    EXPECT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  }
}

}  // namespace
}  // namespace qb
