// build/quillbox in a real 80 x 25 terminal (tmux): frames, colours and keys
// arrive, and the terminal is given back after exit, signals and crashes.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tmux_session.h"

namespace qb {
namespace {

using testing::ParseStyledCapture;
using testing::StyledCell;
using testing::TmuxSession;

// Runs the program with the given terminal type and COLORTERM, then reports its
// exit status and leaves the shell's terminal settings in place for inspection.
std::vector<std::string> ProgramCommand(const std::string& term, const std::string& colorterm) {
  return {"sh", "-c",
          "ulimit -c 0; export LANG=C.UTF-8 TERM=\"$1\"; "
          "if [ -n \"$2\" ]; then export COLORTERM=\"$2\"; else unset COLORTERM; fi; "
          "\"$0\"; echo \"[exit $?]\"; exec sleep 120",
          QB_BINARY, term, colorterm};
}

std::string Row(TmuxSession& tmux, int row) {
  const auto lines = tmux.CaptureLines();
  return row <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row - 1)] : "";
}

const char kFrameTop[] = "╔══════════════════════ Terminal check ══════════════════════╗";
const char kFrameBottom[] =
    "╚════════════════════════════════════════════════════════════╝";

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

struct KeyBatch {
  std::vector<std::string> keys;  // tmux key names
  const char* shown;              // the program's list of (character/scan) codes
};

const KeyBatch kKeyBatches[] = {
    {{"Up", "Down", "Left", "Right", "Home", "End"}, "0/72 0/80 0/75 0/77 0/71 0/79"},
    {{"PPage", "NPage", "IC", "DC", "C-Left", "C-Right"}, "0/73 0/81 0/82 0/83 0/115 0/116"},
    {{"C-Home", "C-End", "C-PPage", "C-NPage", "F1", "F10"}, "0/119 0/117 0/132 0/118 0/59 0/68"},
    {{"F11", "F12", "S-F1", "C-F1", "M-F1", "S-F10"}, "0/133 0/134 0/84 0/94 0/104 0/93"},
    {{"M-q", "M-p", "M-a", "M-l", "M-z", "M-m"}, "0/16 0/25 0/30 0/38 0/44 0/50"},
    {{"Enter", "Tab", "BSpace", "C-a", "C-z", "a"}, "13/28 9/15 8/14 1/30 26/44 97/30"},
};

class TmuxKeysTest : public TmuxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TmuxKeysTest, KeysArriveAsPcKeysAndEscEndsWithTheScreenLeftInPlace) {
  TmuxSession tmux(80, 25, ProgramCommand(GetParam(), ""));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText(kFrameTop)) << tmux.Capture();
  const std::string tty = tmux.PaneTty();
  EXPECT_TRUE(Raw(tty));

  for (const KeyBatch& batch : kKeyBatches) {
    tmux.SendKeys(batch.keys);
    const std::string want = std::string("Keys:    ") + batch.shown + " ";
    EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Row(tmux, 11).find(want) != std::string::npos; }))
        << "want " << want << "\n" << tmux.Capture();
  }
  // Insert was pressed once: the keyboard's own Insert state is on.
  EXPECT_NE(Row(tmux, 13).find("Insert:  On"), std::string::npos) << tmux.Capture();
  tmux.SendText("é░Z");
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) {
    return Row(tmux, 11).find("130/0 176/0 90/44 ") != std::string::npos;
  })) << tmux.Capture();

  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  // The last screen stays, the shell's output follows right below its row 25.
  const auto lines = tmux.CaptureLines();
  const auto exit_line = std::find(lines.begin(), lines.end(), "[exit 0]") - lines.begin();
  ASSERT_GE(exit_line, 8);
  EXPECT_NE(lines[static_cast<std::size_t>(exit_line - 6)].find(kFrameBottom), std::string::npos) << tmux.Capture();
  EXPECT_NE(lines[static_cast<std::size_t>(exit_line - 8)].find("The terminal check has ended."), std::string::npos)
      << tmux.Capture();
  EXPECT_TRUE(Cooked(tty));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TmuxKeysTest, ::testing::Values("xterm-256color", "screen"));

// The SGR parameters the terminal shows for PC colour c as a foreground or background.
std::string Expected(const std::string& mode, int c, bool background) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static const char* kRgb[16] = {"0;0;0",      "0;0;170",    "0;170;0",    "0;170;170",
                                 "170;0;0",    "170;0;170",  "170;85;0",   "170;170;170",
                                 "85;85;85",   "85;85;255",  "85;255;85",  "85;255;255",
                                 "255;85;85",  "255;85;255", "255;255;85", "255;255;255"};
  if (mode == "direct") return std::string(background ? "48;2;" : "38;2;") + kRgb[c];
  const int base = background ? 40 : 30;
  if (mode == "16" && c >= 8) return std::to_string(base + 60 + kAnsi[c - 8]);
  return std::to_string(base + kAnsi[c & 7]);
}

TEST_F(TmuxTest, FramesAndTheSixteenColoursArriveInPcOrder) {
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
    ASSERT_TRUE(tmux.WaitForText(kFrameTop)) << tmux.Capture();
    EXPECT_NE(Row(tmux, 6).find("Glyphs: ☺☻♥♦♣♠ ►◄▲▼ ░▒▓█ ┌─┐│ αßπ °√⌂"), std::string::npos)
        << tmux.Capture();
    EXPECT_TRUE(std::regex_search(Row(tmux, 1), std::regex("^ QuillBox 7\\.00 +[ 1]\\d:\\d\\d:\\d\\d[ap]m")))
        << Row(tmux, 1);

    const auto rows = ParseStyledCapture(tmux.Capture(true));
    ASSERT_GE(rows.size(), 9u);
    // Row 8: "██" in foreground 0-15 from column 22; row 9: backgrounds 0-15.
    for (int colour = 0; colour < 16; ++colour) {
      const std::size_t column = static_cast<std::size_t>(21 + 2 * colour);
      const StyledCell& fg = rows[7][column];
      EXPECT_EQ(fg.glyph, "█");
      EXPECT_EQ(fg.fg, Expected(c.mode, colour, false)) << "foreground " << colour;
      EXPECT_EQ(fg.bold, std::string(c.mode) == "8" && colour >= 8) << "foreground " << colour;
      EXPECT_EQ(rows[8][column].bg, Expected(c.mode, colour, true)) << "background " << colour;
    }
    // The frame: bright white on blue.
    const StyledCell& corner = rows[3][9];
    EXPECT_EQ(corner.glyph, "╔");
    EXPECT_EQ(corner.bg, Expected(c.mode, 1, true));
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  }
}

TEST_F(TmuxTest, SignalsAndCrashesGiveTheTerminalBack) {
  struct Case {
    int signal;
    int status;
  };
  for (const Case& c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 130},
                        Case{SIGSEGV, 139}, Case{SIGABRT, 134}}) {
    SCOPED_TRACE(strsignal(c.signal));
    TmuxSession tmux(80, 25, ProgramCommand("xterm-256color", ""));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText(kFrameTop)) << tmux.Capture();
    const std::string tty = tmux.PaneTty();
    ASSERT_TRUE(Raw(tty));
    const pid_t pid = tmux.FindChild("quillbox");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
    const std::string status = "[exit " + std::to_string(c.status) + "]";
    ASSERT_TRUE(tmux.WaitForText(status)) << tmux.Capture();
    EXPECT_TRUE(Cooked(tty));
    // The screen at the moment of the signal stays visible above the shell's output.
    EXPECT_NE(tmux.Capture().find(kFrameBottom), std::string::npos) << tmux.Capture();
  }
}

TEST_F(TmuxTest, ProgramIgnoringHangupsEndsWhenItsTerminalIsGone) {
  TmuxSession tmux(80, 25, {"sh", "-c", "trap '' HUP; export LANG=C.UTF-8 TERM=xterm; exec \"$0\"", QB_BINARY});
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText(kFrameTop)) << tmux.Capture();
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
  tmux.SendText(std::string("LANG=C.UTF-8 TERM=xterm-256color ") + QB_BINARY);
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(kFrameTop)) << tmux.Capture();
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
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) {
    return Row(tmux, 4).find(kFrameTop) != std::string::npos &&
           Row(tmux, 20).find(kFrameBottom) != std::string::npos;
  })) << tmux.Capture();
  tmux.SendKeys({"Up"});
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Row(tmux, 11).find("Keys:    0/72 ") != std::string::npos; }))
      << tmux.Capture();
  tmux.SendKeys({"Escape"});
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Cooked(tty); }));
  EXPECT_TRUE(tmux.WaitForText("The terminal check has ended.")) << tmux.Capture();
}

TEST_F(TmuxTest, SmallTerminalShowsANoticeUntilEnlarged) {
  TmuxSession tmux(60, 20, ProgramCommand("xterm-256color", ""));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("QuillBox needs 80 x 25; the terminal is 60 x 20."))
      << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("╔"), std::string::npos);
  // A key typed now waits until the screen can be seen.
  tmux.SendKeys({"F2"});

  tmux.Resize(100, 30);
  ASSERT_TRUE(tmux.WaitForText(kFrameTop)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor([&](const std::string&) { return Row(tmux, 11).find("Keys:    0/60 ") != std::string::npos; }))
      << tmux.Capture();
  // Top left; nothing right of column 80 or below row 25.
  const auto lines = tmux.CaptureLines();
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[3].find(kFrameTop), 9u);
  for (std::size_t r = 0; r < 25; ++r) {
    EXPECT_EQ(BeyondColumn80(lines[r]).find_first_not_of(' '), std::string::npos) << lines[r];
  }
  for (std::size_t r = 25; r < lines.size(); ++r) EXPECT_EQ(lines[r], "") << r;

  tmux.Resize(79, 25);
  ASSERT_TRUE(tmux.WaitForText("the terminal is 79 x 25.")) << tmux.Capture();
  // Esc while nothing can be seen does not end the program behind the notice...
  tmux.SendKeys({"F1", "Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmux.Capture().find("[exit"), std::string::npos) << tmux.Capture();
  // ...it arrives, after F1, once the screen shows again.
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("[exit 0]")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Keys:    0/60 0/59 "), std::string::npos) << tmux.Capture();
}

}  // namespace
}  // namespace qb
