// The real terminal layer on a real pseudo-terminal, in-process: key decoding
// through ncurses and the terminal description, timing, and terminal modes.
#include "platform/tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "platform/keys.h"

namespace qb {
namespace {

using namespace scan;

// A pseudo-terminal pair: the program's side (slave) and the test's (master).
class Pty {
 public:
  // Opens the master side and then its slave; on any failure it stops early, leaving a descriptor
  // at -1 so ok() is false. The 25-row, 80-column size is what the terminal layer sees.
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &ws);
    // Non-blocking, so Output's read cannot hang once poll has reported data.
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }

  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has written so far.
  std::string Output() const {
    // Reads until the program has been quiet for 20 ms; what is read is consumed, so each call
    // returns only what was written since the previous one.
    std::string out;
    char buffer[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Reads the modes from the program's side, where the terminal layer sets them.
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

std::unique_ptr<TtyTerminal> OpenOn(const Pty& pty, const std::string& term) {
  std::string error;
  // The slave serves as both input and output; EXPECT rather than ASSERT leaves the null check to
  // the caller's ASSERT_TRUE.
  auto terminal = TtyTerminal::Open({pty.slave(), pty.slave(), term}, error);
  EXPECT_TRUE(terminal) << error;
  return terminal;
}

struct KeyCase {
  const char* bytes;
  Key key;
};

// What terminals send (tmux, xterm, VTE, the Linux console), whatever the
// description in TERM says: bound by terminfo name where it has the key, else
// by the common sequences.
const KeyCase kCommonKeys[] = {
    {"\x1b[A", Extended(kUp)},
    {"\x1bOA", Extended(kUp)},
    {"\x1b[B", Extended(kDown)},
    {"\x1bOD", Extended(kLeft)},
    {"\x1b[C", Extended(kRight)},
    {"\x1b[1~", Extended(kHome)},
    {"\x1b[H", Extended(kHome)},
    {"\x1bOH", Extended(kHome)},
    {"\x1b[4~", Extended(kEnd)},
    {"\x1b[F", Extended(kEnd)},
    {"\x1b[5~", Extended(kPgUp)},
    {"\x1b[6~", Extended(kPgDn)},
    {"\x1b[2~", Extended(kInsert)},
    {"\x1b[3~", Extended(kDelete)},
    {"\x1b[1;5D", Extended(kCtrlLeft)},
    {"\x1b[1;5C", Extended(kCtrlRight)},
    {"\x1b[1;5F", Extended(kCtrlEnd)},
    {"\x1b[1;5H", Extended(kCtrlHome)},
    {"\x1b[5;5~", Extended(kCtrlPgUp)},
    {"\x1b[6;5~", Extended(kCtrlPgDn)},
    {"\x1bOP", Extended(59)},
    {"\x1bOS", Extended(62)},
    {"\x1b[15~", Extended(63)},
    {"\x1b[21~", Extended(68)},
    {"\x1b[23~", Extended(kF11)},
    {"\x1b[24~", Extended(kF12)},
    {"\x1b[1;2P", Extended(84)},
    {"\x1b[21;2~", Extended(93)},
    {"\x1b[1;5P", Extended(94)},
    {"\x1b[21;5~", Extended(103)},
    {"\x1b[1;3P", Extended(104)},
    {"\x1b[21;3~", Extended(113)},
    {"\x1b[Z", Extended(15)},
    {"\r", Key{13, 28}},
    {"\n", Key{10, 36}},
    {"\x7f", Key{8, 14}},
    {"\x08", Key{8, 14}},
    {"\t", Key{9, 15}},
    {"\x01", Key{1, 30}},
    {"\x1a", Key{26, 44}},
    {"\x03", Key{3, 46}},
    {"a", Key{'a', 30}},
    {"Z", Key{'Z', 44}},
    {"7", Key{'7', 8}},
    {" ", Key{' ', 57}},
    {"\x1bq", Extended(16)},
    {"\x1bp", Extended(25)},
    {"\x1b"
     "a",
     Extended(30)},
    {"\x1bL", Extended(38)},
    {"\x1bz", Extended(44)},
    {"\x1bm", Extended(50)},
    {"\x1b"
     "1",
     Extended(120)},
    {"\x1b\x1b[A", Extended(152)},
    {"\xc3\xa9", Key{130, 0}},
    {"\xe2\x96\x91", Key{176, 0}},
};

class TtyKeysTest : public ::testing::TestWithParam<const char*> {};

// Each sequence is typed alone and must yield exactly one key with both codes as listed; the
// zero-timeout read that follows shows no byte of it was left behind.
TEST_P(TtyKeysTest, TerminalBytesArriveAsPcKeys) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  auto terminal = OpenOn(pty, GetParam());
  ASSERT_TRUE(terminal);
  for (const KeyCase& c : kCommonKeys) {
    pty.Type(c.bytes);
    const auto key = terminal->ReadKey(2000);
    ASSERT_TRUE(key.has_value()) << "no key for " << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(key->ch, c.key.ch) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(key->scan, c.key.scan) << ::testing::PrintToString(std::string(c.bytes));
    // Nothing of the sequence is left over as further keys.
    EXPECT_FALSE(terminal->ReadKey(0).has_value())
        << ::testing::PrintToString(std::string(c.bytes));
  }
}

// "no-such-terminal" names no description, so there only the common sequences can bind the keys.
INSTANTIATE_TEST_SUITE_P(Terminals, TtyKeysTest,
                         ::testing::Values("xterm-256color", "screen", "linux", "rxvt-unicode",
                                           "no-such-terminal"));

TEST(TtyTerminalTest, EscAloneAnswersAtOnceAndUnknownInputIsDropped) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  auto terminal = OpenOn(pty, "xterm-256color");
  ASSERT_TRUE(terminal);

  // A lone ESC must come back within 200 ms, far under the 2000 ms allowed, so the layer does not
  // wait long for the rest of a sequence.
  pty.Type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal->ReadKey(2000), kKeyEsc);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));

  pty.Type("\x1b\x1b");
  // Two ESCs typed together give two Esc keys.
  EXPECT_EQ(terminal->ReadKey(2000), kKeyEsc);
  EXPECT_EQ(terminal->ReadKey(2000), kKeyEsc);

  // An unbound sequence, a character code page 437 lacks, a lone Alt+"[".
  pty.Type("\x1b[99;9~\xe2\x82\xacx");
  // The unbound sequence and the character are dropped whole, so 'x' is the first key read.
  EXPECT_EQ(terminal->ReadKey(2000), (Key{'x', 45}));
  pty.Type("\x1b[");
  EXPECT_EQ(terminal->ReadKey(2000), Extended(26));
  EXPECT_FALSE(terminal->ReadKey(0).has_value());
}

TEST(TtyTerminalTest, WaitingForAKeyBlocksWithoutSpinning) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  auto terminal = OpenOn(pty, "xterm-256color");
  ASSERT_TRUE(terminal);
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  // With no input, a 300 ms wait must last at least 290 ms yet use under 60 ms of processor time,
  // which a loop that kept checking would exceed.
  EXPECT_FALSE(terminal->ReadKey(300).has_value());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  EXPECT_GE(elapsed, std::chrono::milliseconds(290));
  EXPECT_LT(cpuMs, 60.0);

  // A key typed during the wait ends it.
  std::thread typist([&pty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.Type("k");
  });
  // A timeout of -1 waits without limit; the thread's "k", typed after 50 ms, must end it.
  EXPECT_EQ(terminal->ReadKey(-1), (Key{'k', 37}));
  typist.join();
}

TEST(TtyTerminalTest, DiscardInputDropsTypedAheadKeys) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  auto terminal = OpenOn(pty, "xterm-256color");
  ASSERT_TRUE(terminal);
  pty.Type("abc\x1b[A");
  // The pause lets all the typed bytes reach the program before the first read.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(terminal->ReadKey(100), (Key{'a', 30}));  // one read, the rest buffered
  // The other two letters and the arrow sequence are still waiting; DiscardInput must drop all of
  // them, yet later typing still arrives.
  terminal->DiscardInput();
  EXPECT_FALSE(terminal->ReadKey(0).has_value());
  pty.Type("d");
  EXPECT_EQ(terminal->ReadKey(2000), (Key{'d', 32}));
}

// Compares the four flag words only; control characters and speeds are not checked.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(TtyTerminalTest, RawWhileInUseAndGivenBackAsFound) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const termios before = pty.Modes();
  // The pty starts in canonical mode, so a raw mode later can only come from the terminal layer.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    auto terminal = OpenOn(pty, "xterm-256color");
    ASSERT_TRUE(terminal);
    const termios raw = pty.Modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    const std::string start = pty.Output();
    EXPECT_NE(start.find("\x1b[?1h"), std::string::npos);  // cursor keys in application mode

    Screen screen;
    // Three single-byte characters at row 1, column 1, with attribute 0x1F; Present must send them
    // as the UTF-8 sequences the next check looks for.
    WriteText(screen, "\xC9\xCD\xBB", 1, 1, 0x1F);
    Locate(screen, 2, 1);
    terminal->Present(screen);
    EXPECT_NE(pty.Output().find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos);

    // A child program gets the terminal as it was, and gives it back.
    terminal->Suspend();
    // The modes must be exactly those found before opening.
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    const std::string left = pty.Output();
    // The output must reset the cursor shape, show the cursor and leave application cursor mode.
    EXPECT_NE(left.find("\x1b[0 q"), std::string::npos);
    EXPECT_NE(left.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(left.find("\x1b[?1l"), std::string::npos);
    // The child starts where the screen's cursor is.
    EXPECT_EQ(left.substr(left.size() - 6), "\x1b[2;1H");
    // Resume must bring back the raw modes and repaint the screen, as the same bytes appearing
    // again show.
    terminal->Resume(screen);
    EXPECT_TRUE(SameModes(pty.Modes(), raw));
    EXPECT_NE(pty.Output().find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos);
  }
  // Destroying the terminal at the end of the block restores the modes found before it opened.
  EXPECT_TRUE(SameModes(pty.Modes(), before));
  // The cursor ends below the last screen, so the shell prompt follows it.
  const std::string end = pty.Output();
  // Row 25 is the last of the 25 rows set in Pty, and the carriage return puts the cursor at its
  // start.
  EXPECT_NE(end.find("\x1b[25;1H\r"), std::string::npos);
  EXPECT_EQ(end.find("\x1b[?1049"), std::string::npos);  // no alternate screen
}

TEST(TtyTerminalTest, RefusesWhatIsNotATerminal) {
  const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(nullFd, 0);
  std::string error;
  // /dev/null is not a terminal, so Open returns null and fills in the error text.
  EXPECT_FALSE(TtyTerminal::Open({nullFd, nullFd, "xterm"}, error));
  EXPECT_EQ(error, "standard input and output must be a terminal");
  close(nullFd);
}

}  // namespace
}  // namespace qb
