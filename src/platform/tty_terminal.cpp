#include "platform/tty_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <utility>

#include "platform/ansi_writer.h"
#include "platform/key_decoder.h"
#include "platform/terminal_guard.h"
#include "platform/terminfo_probe.h"
#include "platform/unique_fd.h"

namespace qb {

namespace {

// Esc alone is told from the start of a key sequence by this pause.
constexpr int kEscapeDelayMs = 25;
// Codes for the fallback sequences, clear of ncurses' own key codes.
constexpr int kFirstFallbackCode = 0x2000;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// The screen is always sent as UTF-8, so typed characters are read as UTF-8 too.
bool UseUtf8Input() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return;  // the terminal is gone; SIGHUP ends the program
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

std::string TooSmallNotice(int rows, int columns) {
  return "QuillBox needs 80 x 25; the terminal is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ".";
}

struct TtyTerminal::Impl {
  struct Input {
    bool isCode;  // a function-key code rather than a character
    int value;
  };

  Impl(int in, int out, ColorMode colors, CursorDialect cursor)
      : inFd(in), outFd(out), writer(colors, cursor) {}

  ~Impl() {
    // The terminal first, so nothing of ncurses' clean-up can reach the display.
    guard.reset();
    if (pad != nullptr) delwin(pad);
    if (curses != nullptr) delscreen(curses);
  }

  void Write(std::string_view bytes) const { WriteAll(outFd, bytes); }

  void MeasureTerminal() {
    winsize ws{};
    if (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      columns = ws.ws_col;
    } else {
      rows = kScreenRows;
      columns = kScreenColumns;
    }
    tooSmall = rows < kScreenRows || columns < kScreenColumns;
    writer.SetTerminalSize(rows, columns);
  }

  // Shows everything again: after a resize, a stop, or a child program.
  void Repaint() {
    MeasureTerminal();
    writer.Invalidate();
    std::string out;
    if (tooSmall) {
      out = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
      out += TooSmallNotice(rows, columns).substr(0, static_cast<std::size_t>(columns));
    } else {
      last.MarkAllDamaged();
      writer.Render(last, out);
    }
    Write(out);
  }

  void HandleWakeups() {
    char buffer[64];
    bool woken = false;
    while (read(wakeRead.get(), buffer, sizeof buffer) > 0) woken = true;
    if (woken && !suspended) Repaint();
  }

  std::optional<Input> NextInput() {
    if (!pending.empty()) {
      const Input in = pending.front();
      pending.pop_front();
      return in;
    }
    wint_t ch = 0;
    const int result = wget_wch(pad, &ch);
    if (result == ERR) return std::nullopt;
    return Input{result == KEY_CODE_YES, static_cast<int>(ch)};
  }

  // Skips the rest of a sequence that no key is bound to, so its bytes do not
  // arrive as typed characters.
  void SkipSequence() {
    while (auto in = NextInput()) {
      if (in->isCode) {
        pending.push_front(*in);
        return;
      }
      if (in->value >= 0x40 && in->value <= 0x7E) return;  // final byte
      if (in->value < 0x20 || in->value > 0x7E) {
        pending.push_front(*in);
        return;
      }
    }
  }

  // Esc was read; ncurses has already waited for the rest of a key sequence, so
  // whatever follows at once was sent with it. Nothing when it began a sequence
  // that no key is bound to.
  std::optional<Key> AfterEscape() {
    const auto next = NextInput();
    if (!next) return kKeyEsc;
    if (next->isCode) {
      if (auto key = keys.Find(next->value)) return AltVariantOf(*key);
      return kKeyEsc;
    }
    if (next->value == '[' || next->value == 'O') {
      if (auto after = NextInput()) {
        pending.push_front(*after);
        SkipSequence();
        return std::nullopt;
      }
    }
    if (auto key = AltKeyForCharacter(static_cast<char32_t>(next->value))) return *key;
    pending.push_front(*next);
    return kKeyEsc;
  }

  // The next decoded key, never waiting beyond ncurses' Esc delay.
  std::optional<Key> NextKey() {
    while (auto in = NextInput()) {
      if (in->isCode) {
        if (auto key = keys.Find(in->value)) return key;
        continue;  // a key the PC does not have
      }
      if (in->value == 27) {
        if (auto key = AfterEscape()) return key;
        continue;
      }
      if (auto key = KeyForCharacter(static_cast<char32_t>(in->value))) return key;
    }
    return std::nullopt;
  }

  int inFd;
  int outFd;
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::unique_ptr<TerminalGuard> guard;
  UniqueFile inputFile;
  UniqueFile nullOutput;
  SCREEN* curses = nullptr;
  WINDOW* pad = nullptr;
  KeyCodeMap keys;
  std::deque<Input> pending;
  AnsiWriter writer;
  Screen last;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  bool tooSmall = false;
  bool suspended = false;
  std::string leaveModes;
};

std::unique_ptr<TtyTerminal> TtyTerminal::Open(const Options& options, std::string& error) {
  if (!isatty(options.inFd) || !isatty(options.outFd)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  if (TerminalGuard::InUse()) {
    error = "the terminal is already in use";
    return nullptr;
  }
  if (!UseUtf8Input()) {
    error = "no UTF-8 locale (C.UTF-8) is installed";
    return nullptr;
  }

  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  UniqueFd wakeRead(pipeFds[0]);
  UniqueFd wakeWrite(pipeFds[1]);

  // The guard's handlers go in before ncurses starts, so ncurses keeps its own
  // hands off SIGINT, SIGTERM, SIGTSTP and SIGWINCH.
  auto guard = std::make_unique<TerminalGuard>(options.inFd, options.outFd, wakeWrite.get());

  // ncurses reads and decodes the keys only. Its output goes nowhere: its
  // start-up would switch to the alternate screen and set a scroll region,
  // and the screen is drawn by our own writer.
  const int inCopy = fcntl(options.inFd, F_DUPFD_CLOEXEC, 0);
  UniqueFile inputFile(inCopy >= 0 ? fdopen(inCopy, "r") : nullptr);
  UniqueFile nullOutput(std::fopen("/dev/null", "we"));
  if (!inputFile || !nullOutput) {
    if (!inputFile && inCopy >= 0) close(inCopy);
    error = std::string("cannot open the terminal: ") + std::strerror(errno);
    return nullptr;
  }
  std::string term = options.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    term = env != nullptr ? env : "";
  }
  if (!KnownTerminalType(term)) {
    // An unknown terminal type: xterm's keys are what nearly every terminal sends.
    term = "xterm";
  }
  SCREEN* curses = newterm(term.c_str(), nullOutput.get(), inputFile.get());
  if (curses == nullptr) {
    error = "cannot load the terminal description for TERM=" + term;
    return nullptr;
  }

  const ColorMode colors = ChooseColorMode(std::getenv("COLORTERM"), tigetnum("colors"));
  const CursorDialect cursor =
      term.rfind("linux", 0) == 0 ? CursorDialect::kLinuxConsole : CursorDialect::kDecscusr;
  auto impl = std::make_unique<Impl>(options.inFd, options.outFd, colors, cursor);
  impl->curses = curses;
  impl->wakeRead = std::move(wakeRead);
  impl->wakeWrite = std::move(wakeWrite);
  impl->inputFile = std::move(inputFile);
  impl->nullOutput = std::move(nullOutput);

  set_escdelay(kEscapeDelayMs);
  nonl();                    // Return stays 13
  noecho();                  // nothing is drawn into ncurses' windows
  impl->pad = newpad(1, 1);  // a pad: reading keys never refreshes anything
  keypad(impl->pad, TRUE);
  wtimeout(impl->pad, 0);

  for (const NamedKey& named : NamedKeys()) {
    const std::string seq = Capability(named.capability);
    if (seq.empty()) continue;
    const int code = key_defined(seq.c_str());
    if (code > 0 && !impl->keys.Find(code)) impl->keys.Bind(code, named.key);
  }
  // Some descriptions name a control character as a key (the Linux console's
  // Ctrl+Z is "suspend"); it stays the control character.
  for (char32_t c = 1; c < 32; ++c) {
    const char seq[2] = {static_cast<char>(c), '\0'};
    const int code = key_defined(seq);
    if (code > 0 && !impl->keys.Find(code)) impl->keys.Bind(code, *KeyForCharacter(c));
  }
  int nextCode = kFirstFallbackCode;
  for (const KeySequence& seq : FallbackSequences()) {
    const int code = key_defined(seq.bytes.c_str());
    if (code == 0 && define_key(seq.bytes.c_str(), nextCode) == OK) {
      impl->keys.Bind(nextCode++, seq.key);
    } else if (code > 0 && !impl->keys.Find(code)) {
      impl->keys.Bind(code, seq.key);
    }
  }

  // Leaving resets colours, cursor style and visibility and the keypad mode,
  // and at the end puts the cursor on a new line below the last screen, which
  // stays on the display (no alternate screen) with the shell prompt under it.
  impl->leaveModes =
      "\x1b[0m" + AnsiWriter::CursorShapeReset(cursor) + "\x1b[?25h" + Capability("rmkx");
  guard->SetBytes(Capability("smkx"), impl->leaveModes + "\x1b[25;1H\r\n");
  if (!guard->Enter()) {
    error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return nullptr;
  }
  impl->guard = std::move(guard);
  impl->MeasureTerminal();
  if (impl->tooSmall) impl->Repaint();
  return std::unique_ptr<TtyTerminal>(new TtyTerminal(std::move(impl)));
}

TtyTerminal::TtyTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TtyTerminal::~TtyTerminal() = default;

void TtyTerminal::Present(Screen& screen) {
  impl_->last = screen;
  screen.TakeDamage();
  if (impl_->suspended || impl_->tooSmall) return;
  std::string out;
  impl_->writer.Render(impl_->last, out);
  if (!out.empty()) impl_->Write(out);
}

std::optional<Key> TtyTerminal::ReadKey(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (;;) {
    impl_->HandleWakeups();
    // Keys typed while only the notice shows wait until the screen can be seen.
    const bool holdKeys = impl_->tooSmall;
    if (!holdKeys) {
      if (auto key = impl_->NextKey()) return key;
    }
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (elapsed >= timeoutMs) return std::nullopt;
      waitMs = static_cast<int>(timeoutMs - elapsed);
    }
    pollfd fds[2] = {{holdKeys ? -1 : impl_->inFd, POLLIN, 0}, {impl_->wakeRead.get(), POLLIN, 0}};
    const int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      if (auto key = impl_->NextKey()) return key;
      // The terminal is gone and no key can ever come (SIGHUP is ignored, or
      // it would have ended the program): end as a hangup does.
      impl_->guard.reset();
      raise(SIGHUP);
      std::_Exit(128 + SIGHUP);
    }
  }
}

void TtyTerminal::DiscardInput() {
  impl_->pending.clear();
  flushinp();
  tcflush(impl_->inFd, TCIFLUSH);
}

void TtyTerminal::Bell() {
  if (!impl_->suspended) impl_->Write("\a");
}

void TtyTerminal::Suspend() {
  if (impl_->suspended) return;
  const CursorState& cursor = impl_->last.cursor();
  impl_->guard->Leave(impl_->leaveModes + "\x1b[" +
                      std::to_string(std::clamp(cursor.row, 1, kScreenRows)) + ";" +
                      std::to_string(std::clamp(cursor.column, 1, kScreenColumns)) + "H");
  impl_->guard->SetSuspended(true);
  impl_->suspended = true;
}

void TtyTerminal::Resume(Screen& screen) {
  if (!impl_->suspended) return;
  impl_->guard->SetSuspended(false);
  impl_->guard->Enter();
  impl_->suspended = false;
  DiscardInput();
  impl_->last = screen;
  screen.TakeDamage();
  impl_->Repaint();
}

TimeOfDay TtyTerminal::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace qb
