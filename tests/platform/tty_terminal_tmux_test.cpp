// build/quillbox in a real 80 x 25 terminal (tmux): its frames, colours and
// keys arrive, and the terminal is given back after exit, a child program,
// signals and crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_session.h"

namespace qb {
namespace {

using testing::ParseStyledCapture;
using testing::StyledCell;
using testing::TmuxSession;

// Runs the program with its home in the session's folder, the given terminal
// type and COLORTERM, then reports its exit status and leaves the terminal
// settings in place for inspection.
std::vector<std::string> ProgramCommand(const std::string& term,
                                        const std::string& colorterm = "") {
  return {"sh",
          "-c",
          "ulimit -c 0; export LANG=C.UTF-8 TERM=\"$1\" SHELL=/bin/sh PS1='child$ '; "
          "if [ -n \"$2\" ]; then export COLORTERM=\"$2\"; else unset COLORTERM; fi; "
          "\"$0\" --home \"$3\"; echo \"[exit $?]\"; exec sleep 120",
          QB_BINARY,
          term,
          colorterm,
          "{folder}/home"};
}

const char kStatusTop[] = "╒[Configuration Data]══════╕";
const char kStatusBottom[] = "╘══════════════════════════╛";

std::string Row(TmuxSession& tmux, int row) {
  const auto lines = tmux.CaptureLines();
  return row <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row - 1)] : "";
}

bool RowHas(TmuxSession& tmux, int row, const std::string& text) {
  return tmux.WaitFor(
      [&](const std::string&) { return Row(tmux, row).find(text) != std::string::npos; });
}

bool Gone(TmuxSession& tmux, const std::string& text) {
  return tmux.WaitFor([&](const std::string& s) { return s.find(text) == std::string::npos; });
}

bool ReadModes(const std::string& tty, termios& modes) {
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = tcgetattr(fd, &modes) == 0;
  close(fd);
  return ok;
}

bool Raw(const std::string& tty) {
  termios t{};
  return ReadModes(tty, t) && !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_iflag & ICRNL);
}

bool Cooked(const std::string& tty) {
  termios t{};
  return ReadModes(tty, t) && (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) &&
         (t.c_iflag & ICRNL);
}

// What a captured line holds right of column 80.
std::string BeyondColumn80(const std::string& line) {
  std::size_t i = 0;
  for (int column = 0; column < 80 && i < line.size(); ++column) {
    const auto b = static_cast<unsigned char>(line[i]);
    i += b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  }
  return line.substr(std::min(i, line.size()));
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
};

// The SGR parameters the terminal shows for PC colour c in a colour mode.
std::string Expected(const std::string& mode, int c, bool background) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static const char* kRgb[16] = {"0;0;0",     "0;0;170",    "0;170;0",    "0;170;170",
                                 "170;0;0",   "170;0;170",  "170;85;0",   "170;170;170",
                                 "85;85;85",  "85;85;255",  "85;255;85",  "85;255;255",
                                 "255;85;85", "255;85;255", "255;255;85", "255;255;255"};
  if (mode == "direct") return std::string(background ? "48;2;" : "38;2;") + kRgb[c];
  const int base = background ? 40 : 30;
  if (mode == "16" && c >= 8) return std::to_string(base + 60 + kAnsi[c - 8]);
  return std::to_string(base + kAnsi[c & 7]);
}

TEST_F(TmuxTest, MainScreenArrivesWithItsFramesAndColours) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* mode;
  };
  for (const Case& c : {Case{"xterm-256color", "", "16"}, Case{"screen", "", "8"},
                        Case{"xterm-256color", "truecolor", "direct"}}) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm);
    TmuxSession tmux(80, 25, ProgramCommand(c.term, c.colorterm));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
    const std::string bar = Row(tmux, 1);
    EXPECT_EQ(bar.substr(0, 49), " Action  Update  Search  UTilities  Configuration") << bar;
    // The clock in columns 56-65, redrawn by the key wait.
    EXPECT_TRUE(std::regex_match(
        bar.substr(55), std::regex("[ 1][0-9]:[0-5][0-9]:[0-5][0-9][ap]m  QuillBox 7\\.00")))
        << bar;
    std::string shade;
    for (int i = 0; i < 80; ++i) shade += "▓";
    EXPECT_EQ(Row(tmux, 2), shade);
    EXPECT_NE(Row(tmux, 12).find(kStatusBottom), std::string::npos) << tmux.Capture();

    const auto rows = ParseStyledCapture(tmux.Capture(true));
    ASSERT_GE(rows.size(), 4u);
    // (row, column, foreground, background) of cells in four colour pairs: the
    // menu bar, a hot key, the background pattern and the status window.
    struct Probe {
      int row, column, fg, bg;
    };
    for (const Probe& p :
         {Probe{1, 1, 15, 1}, Probe{1, 10, 12, 1}, Probe{2, 1, 15, 3}, Probe{5, 53, 15, 4}}) {
      const StyledCell& cell =
          rows[static_cast<std::size_t>(p.row - 1)][static_cast<std::size_t>(p.column - 1)];
      EXPECT_EQ(cell.fg, Expected(c.mode, p.fg, false)) << p.row << "," << p.column;
      EXPECT_EQ(cell.bg, Expected(c.mode, p.bg, true)) << p.row << "," << p.column;
      EXPECT_EQ(cell.bold, std::string(c.mode) == "8") << p.row << "," << p.column;
    }
    tmux.SendKeys({"Enter", "e"});
    EXPECT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  }
}

class TmuxKeysTest : public TmuxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TmuxKeysTest, KeysDriveTheMenusAndExitLeavesTheLastScreen) {
  TmuxSession tmux(80, 25, ProgramCommand(GetParam()));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
  const std::string tty = tmux.PaneTty();
  EXPECT_TRUE(Raw(tty));

  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ View Data")) << tmux.Capture();
  tmux.SendKeys({"Right"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ Add/Update Disk(s)")) << tmux.Capture();
  tmux.SendKeys({"Right"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ Filename")) << tmux.Capture();
  tmux.SendKeys({"Left"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ Add/Update Disk(s)")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(Gone(tmux, "Add/Update Disk(s)")) << tmux.Capture();
  tmux.SendKeys({"End"});
  tmux.SendKeys({"Down"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ Screen Colors")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(Gone(tmux, "Screen Colors")) << tmux.Capture();
  tmux.SendKeys({"s"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ Filename")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(Gone(tmux, "Filename")) << tmux.Capture();

  // Action, Exit: the thank-you screen stays, the shell's output follows below.
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ View Data")) << tmux.Capture();
  tmux.SendKeys({"e"});
  ASSERT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  const auto lines = tmux.CaptureLines();
  const auto exitLine = std::find(lines.begin(), lines.end(), "[exit 0]") - lines.begin();
  ASSERT_GE(exitLine, 21) << tmux.Capture();
  // Screen row r is now at exit_line - 1 - (25 - r).
  EXPECT_NE(lines[static_cast<std::size_t>(exitLine - 21)].find("Thank you for using QuillBox."),
            std::string::npos)
      << tmux.Capture();
  EXPECT_NE(lines[static_cast<std::size_t>(exitLine - 22)].find("[ QuillBox Ver. 7.00 ]"),
            std::string::npos)
      << tmux.Capture();
  EXPECT_TRUE(Cooked(tty));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TmuxKeysTest, ::testing::Values("xterm-256color", "screen"));

TEST_F(TmuxTest, ChildProgramGetsTheTerminalAndGivesItBack) {
  TmuxSession tmux(80, 25, ProgramCommand("xterm-256color"));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
  const std::string tty = tmux.PaneTty();
  tmux.SendKeys({"Enter", "d"});  // Action, DOS Shell
  // The shell starts on row 2, under the program's line, in cooked mode.
  ASSERT_TRUE(RowHas(tmux, 2, "child$")) << tmux.Capture();
  EXPECT_NE(Row(tmux, 1).find("Type `exit' to return to QUILLBOX."), std::string::npos)
      << tmux.Capture();
  EXPECT_TRUE(Cooked(tty));
  tmux.SendText("echo from-the-child");
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(RowHas(tmux, 3, "from-the-child")) << tmux.Capture();
  tmux.SendText("exit");
  tmux.SendKeys({"Enter"});
  // Back: raw again and the main screen repainted over the shell's lines.
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Raw(tty); }));
  EXPECT_TRUE(RowHas(tmux, 3, kStatusTop)) << tmux.Capture();
  EXPECT_TRUE(Gone(tmux, "from-the-child")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ View Data")) << tmux.Capture();
  tmux.SendKeys({"e"});
  EXPECT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
}

TEST_F(TmuxTest, SignalsAndCrashesGiveTheTerminalBack) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case& c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 130},
                        Case{SIGSEGV, 139}, Case{SIGABRT, 134}}) {
    SCOPED_TRACE(strsignal(c.signal));
    TmuxSession tmux(80, 25, ProgramCommand("xterm-256color"));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
    const std::string tty = tmux.PaneTty();
    ASSERT_TRUE(Raw(tty));
    const pid_t pid = tmux.FindChild("quillbox");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
    const std::string status = "[exit " + std::to_string(c.status) + "]";
    ASSERT_TRUE(tmux.WaitForText(status)) << tmux.Capture();
    EXPECT_TRUE(Cooked(tty));
    // The screen at the moment of the signal stays visible above the shell's output.
    EXPECT_NE(tmux.Capture().find(kStatusBottom), std::string::npos) << tmux.Capture();
  }
}

TEST_F(TmuxTest, ProgramIgnoringHangupsEndsWhenItsTerminalIsGone) {
  TmuxSession tmux(
      80, 25,
      {"sh", "-c", "trap '' HUP; export LANG=C.UTF-8 TERM=xterm; exec \"$0\" --home \"$1\"",
       QB_BINARY, "{folder}/home"});
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
  const pid_t pid = tmux.PanePid();
  ASSERT_GT(pid, 0);
  tmux.KillPane();
  // Gone, or a zombie waiting for its parent: not left spinning on a dead terminal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    ended = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended);
  if (!ended) kill(pid, SIGKILL);
}

TEST_F(TmuxTest, StoppedJobGivesTheTerminalBackAndRedrawsOnContinuing) {
  // An interactive shell with job control (and without line editing, so its
  // own prompt leaves the terminal in cooked mode).
  TmuxSession tmux(80, 25, {"env", "PS1=$ ", "bash", "--norc", "--noprofile", "--noediting", "-i"});
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Capture();
  tmux.SendText(std::string("LANG=C.UTF-8 TERM=xterm-256color ") + QB_BINARY + " --home " +
                tmux.folder() + "/home");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
  const std::string tty = tmux.PaneTty();
  const pid_t pid = tmux.FindChild("quillbox");
  ASSERT_GT(pid, 0);

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Cooked(tty); }));

  tmux.SendText("fg");
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Raw(tty); }));
  // The shell's lines scrolled the screen; continuing repaints it in place.
  EXPECT_TRUE(RowHas(tmux, 3, kStatusTop)) << tmux.Capture();
  EXPECT_TRUE(RowHas(tmux, 12, kStatusBottom)) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(RowHas(tmux, 3, "│ View Data")) << tmux.Capture();
  tmux.SendKeys({"e"});
  EXPECT_TRUE(tmux.WaitForText("Thank you for using QuillBox.")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Cooked(tty); }));
}

TEST_F(TmuxTest, SmallTerminalShowsANoticeUntilEnlarged) {
  TmuxSession tmux(60, 20, ProgramCommand("xterm-256color"));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("QuillBox needs 80 x 25; the terminal is 60 x 20."))
      << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("▓"), std::string::npos);

  // A larger terminal shows the screen at the top left and nothing beyond it.
  tmux.Resize(100, 30);
  ASSERT_TRUE(tmux.WaitForText(kStatusTop)) << tmux.Capture();
  const auto lines = tmux.CaptureLines();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[2].find(kStatusTop), 49 * std::string("▓").size()) << lines[2];
  for (std::size_t r = 0; r < 25; ++r) {
    EXPECT_EQ(BeyondColumn80(lines[r]).find_first_not_of(' '), std::string::npos) << lines[r];
  }
  for (std::size_t r = 25; r < lines.size(); ++r) EXPECT_EQ(lines[r], "") << r;

  tmux.Resize(79, 25);
  ASSERT_TRUE(tmux.WaitForText("the terminal is 79 x 25.")) << tmux.Capture();
  // Keys typed while nothing can be seen do not act behind the notice...
  tmux.SendKeys({"Enter"});
  tmux.SendKeys({"e"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmux.Capture().find("[exit"), std::string::npos) << tmux.Capture();
  // ...they act, in order, once the screen shows again.
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Thank you for using QuillBox."), std::string::npos)
      << tmux.Capture();
}

}  // namespace
}  // namespace qb
