#include "platform/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qb {

namespace {

// Everything the handlers read lives here, in plain static storage.
struct GuardState {
  int tty_fd = -1;
  int out_fd = -1;
  int wake_fd = -1;
  termios original{};
  termios program{};
  std::array<char, 256> enter{};
  std::size_t enter_length = 0;
  std::array<char, 256> leave{};
  std::size_t leave_length = 0;
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t entered = 0;
  volatile sig_atomic_t suspended = 0;
};
GuardState g;

// Signals that end the process: the terminal is restored, then the signal's
// default action (termination or a core dump) follows.
constexpr std::array<int, 9> kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                               SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 3> kOtherSignals = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kHandled = kEndingSignals.size() + kOtherSignals.size();

std::array<struct sigaction, kHandled> g_previous{};
// Room to run the crash handler when the stack itself has overflowed.
alignas(16) std::array<char, 64 * 1024> g_alt_stack{};
stack_t g_previous_alt_stack{};
bool g_alt_stack_set = false;

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Wake() {
  if (g.wake_fd < 0) return;
  const char c = 'w';
  [[maybe_unused]] const ssize_t ignored = write(g.wake_fd, &c, 1);
}

// Async-signal-safe.
void RestoreTerminal(const char* bytes, std::size_t length) {
  if (!g.entered) return;
  g.entered = 0;
  WriteAll(g.out_fd, bytes, length);
  tcsetattr(g.tty_fd, TCSADRAIN, &g.original);
}

void RestoreTerminal() { RestoreTerminal(g.leave.data(), g.leave_length); }

// Async-signal-safe.
bool EnterTerminal() {
  if (tcsetattr(g.tty_fd, TCSADRAIN, &g.program) != 0) return false;
  WriteAll(g.out_fd, g.enter.data(), g.enter_length);
  g.entered = 1;
  return true;
}

void SetDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
}

void RaiseUnblocked(int sig) {
  raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnEndingSignal(int sig) {
  if (g.suspended && (sig == SIGINT || sig == SIGQUIT)) return;
  RestoreTerminal();
  SetDefault(sig);
  RaiseUnblocked(sig);
}

void OnStop(int sig);

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

// Ctrl+Z arrives as a key in raw mode, so a stop comes only from kill: give the
// terminal back while stopped and take it again on continuing.
void OnStop(int sig) {
  const int saved_errno = errno;
  const bool was_entered = g.entered;
  RestoreTerminal();
  SetDefault(sig);
  RaiseUnblocked(sig);  // stops here until SIGCONT
  InstallStopHandler();
  if (was_entered) {
    EnterTerminal();
    Wake();
  }
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // A shell may have changed the settings while we were stopped by SIGSTOP.
  if (g.entered) {
    tcsetattr(g.tty_fd, TCSADRAIN, &g.program);
    Wake();
  }
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  Wake();
  errno = saved_errno;
}

void RestoreAtExit() { RestoreTerminal(); }

// Blocks the handled signals for the span of a state change.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    for (int sig : kOtherSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

void CopyBytes(std::string_view bytes, std::array<char, 256>& to, std::size_t& length) {
  length = std::min(bytes.size(), to.size());
  std::memcpy(to.data(), bytes.data(), length);
}

}  // namespace

TerminalGuard::TerminalGuard(int tty_fd, int out_fd, int wake_fd) {
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    // exit() does not run the destructors of main's locals.
    std::atexit(RestoreAtExit);
    at_exit_registered = true;
  }
  SignalBlock block;
  g.tty_fd = tty_fd;
  g.out_fd = out_fd;
  g.wake_fd = wake_fd;
  tcgetattr(tty_fd, &g.original);
  g.program = g.original;
  g.program.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  g.program.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g.program.c_cflag |= CS8;
  g.program.c_cc[VMIN] = 1;
  g.program.c_cc[VTIME] = 0;
  g.enter_length = 0;
  g.leave_length = 0;
  g.entered = 0;
  g.suspended = 0;
  g.active = 1;

  stack_t alt{};
  alt.ss_sp = g_alt_stack.data();
  alt.ss_size = g_alt_stack.size();
  g_alt_stack_set = sigaltstack(&alt, &g_previous_alt_stack) == 0;

  std::size_t k = 0;
  for (int sig : kEndingSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    struct sigaction& previous = g_previous[k++];
    sigaction(sig, &sa, &previous);
    // A program started to ignore hangups or interrupts (nohup, a background
    // job) keeps ignoring them.
    const bool ignorable = sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGTERM;
    if (ignorable && previous.sa_handler == SIG_IGN) sigaction(sig, &previous, nullptr);
  }
  for (int sig : kOtherSignals) {
    struct sigaction sa {};
    sa.sa_handler = sig == SIGTSTP ? OnStop : sig == SIGCONT ? OnContinue : OnResize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &g_previous[k++]);
  }
}

TerminalGuard::~TerminalGuard() {
  Leave();
  SignalBlock block;
  std::size_t k = 0;
  for (int sig : kEndingSignals) sigaction(sig, &g_previous[k++], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &g_previous[k++], nullptr);
  if (g_alt_stack_set) sigaltstack(&g_previous_alt_stack, nullptr);
  g.active = 0;
  g.suspended = 0;
  g.wake_fd = -1;
}

bool TerminalGuard::InUse() { return g.active != 0; }

void TerminalGuard::SetBytes(std::string_view enter, std::string_view leave) {
  SignalBlock block;
  CopyBytes(enter, g.enter, g.enter_length);
  CopyBytes(leave, g.leave, g.leave_length);
}

bool TerminalGuard::Enter() {
  SignalBlock block;
  return g.entered || EnterTerminal();
}

void TerminalGuard::Leave() {
  SignalBlock block;
  RestoreTerminal();
}

void TerminalGuard::Leave(std::string_view bytes) {
  SignalBlock block;
  RestoreTerminal(bytes.data(), bytes.size());
}

void TerminalGuard::SetSuspended(bool suspended) { g.suspended = suspended ? 1 : 0; }

}  // namespace qb
