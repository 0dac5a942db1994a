#include "platform/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/leftover_files.h"

namespace qb {

namespace {

// Everything the handlers read lives here, in plain static storage.
struct GuardState {
  int ttyFd = -1;
  int outFd = -1;
  int wakeFd = -1;
  termios original{};
  termios program{};
  std::array<char, 256> enter{};
  std::size_t enterLength = 0;
  std::array<char, 256> leave{};
  std::size_t leaveLength = 0;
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

std::array<struct sigaction, kHandled> gPrevious{};
// Room to run the crash handler when the stack itself has overflowed.
alignas(16) std::array<char, 64 * 1024> gAltStack{};
stack_t gPreviousAltStack{};
bool gAltStackSet = false;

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
  if (g.wakeFd < 0) return;
  const char c = 'w';
  [[maybe_unused]] const ssize_t ignored = write(g.wakeFd, &c, 1);
}

// Async-signal-safe.
void RestoreTerminal(const char* bytes, std::size_t length) {
  if (!g.entered) return;
  g.entered = 0;
  WriteAll(g.outFd, bytes, length);
  tcsetattr(g.ttyFd, TCSADRAIN, &g.original);
}

void RestoreTerminal() { RestoreTerminal(g.leave.data(), g.leaveLength); }

// Async-signal-safe.
bool EnterTerminal() {
  if (tcsetattr(g.ttyFd, TCSADRAIN, &g.program) != 0) return false;
  WriteAll(g.outFd, g.enter.data(), g.enterLength);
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
  // A copy under way leaves nothing behind.
  RemoveLeftoverFiles();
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
  const int savedErrno = errno;
  const bool wasEntered = g.entered;
  RestoreTerminal();
  SetDefault(sig);
  RaiseUnblocked(sig);  // stops here until SIGCONT
  InstallStopHandler();
  if (wasEntered) {
    EnterTerminal();
    Wake();
  }
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  // A shell may have changed the settings while we were stopped by SIGSTOP.
  if (g.entered) {
    tcsetattr(g.ttyFd, TCSADRAIN, &g.program);
    Wake();
  }
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  Wake();
  errno = savedErrno;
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

TerminalGuard::TerminalGuard(int ttyFd, int outFd, int wakeFd) {
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    // exit() does not run the destructors of main's locals.
    std::atexit(RestoreAtExit);
    atExitRegistered = true;
  }
  SignalBlock block;
  g.ttyFd = ttyFd;
  g.outFd = outFd;
  g.wakeFd = wakeFd;
  tcgetattr(ttyFd, &g.original);
  g.program = g.original;
  g.program.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  g.program.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g.program.c_cflag |= CS8;
  g.program.c_cc[VMIN] = 1;
  g.program.c_cc[VTIME] = 0;
  g.enterLength = 0;
  g.leaveLength = 0;
  g.entered = 0;
  g.suspended = 0;
  g.active = 1;

  stack_t alt{};
  alt.ss_sp = gAltStack.data();
  alt.ss_size = gAltStack.size();
  gAltStackSet = sigaltstack(&alt, &gPreviousAltStack) == 0;

  std::size_t k = 0;
  for (int sig : kEndingSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    struct sigaction& previous = gPrevious[k++];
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
    sigaction(sig, &sa, &gPrevious[k++]);
  }
}

TerminalGuard::~TerminalGuard() {
  Leave();
  SignalBlock block;
  std::size_t k = 0;
  for (int sig : kEndingSignals) sigaction(sig, &gPrevious[k++], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &gPrevious[k++], nullptr);
  if (gAltStackSet) sigaltstack(&gPreviousAltStack, nullptr);
  g.active = 0;
  g.suspended = 0;
  g.wakeFd = -1;
}

bool TerminalGuard::InUse() { return g.active != 0; }

void TerminalGuard::SetBytes(std::string_view enter, std::string_view leave) {
  SignalBlock block;
  CopyBytes(enter, g.enter, g.enterLength);
  CopyBytes(leave, g.leave, g.leaveLength);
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
