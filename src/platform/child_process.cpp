#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace qb {

namespace {

// One slice of a wait: how soon a give-up check is looked at again.
constexpr int kSliceMs = 100;
// How long a command is given to end after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kTermGrace{1000};
// The error line kept; the rest of the error output is read and dropped.
constexpr std::size_t kErrorLineLimit = 512;

// Ignores a signal for the life of the object and puts the old action back.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signalNumber) : signal_(signalNumber) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal_, &ignore, &saved_);
  }
  ~IgnoredSignal() { sigaction(signal_, &saved_, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

// What posix_spawn is told for every child: the signals this program
// handles or ignores start with their default actions, and none is blocked.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  explicit SpawnSetup(short extraFlags = 0) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extraFlags);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

using Clock = std::chrono::steady_clock;

}  // namespace

int RunInteractive(const std::string& program) {
  IgnoredSignal interrupt(SIGINT);
  IgnoredSignal quit(SIGQUIT);

  SpawnSetup setup;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &setup.attributes, argv, environ);
  if (rc != 0) return rc;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  // The shell's own "not found" exit is the one failure left to report.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ENOENT;
  return 0;
}

struct PipedCommand::IgnoredPipeSignal {
  IgnoredSignal pipe{SIGPIPE};
};

PipedCommand::PipedCommand() = default;

PipedCommand::~PipedCommand() {
  // Nobody is left to ask: a command that neither reads nor ends is ended.
  if (pid_ > 0) Finish([] { return true; });
}

bool PipedCommand::Start(const std::string& command, std::chrono::milliseconds stallLimit) {
  if (pid_ > 0) Finish([] { return true; });
  errorLine_.clear();
  lineEnded_ = false;
  stallLimit_ = stallLimit;
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  UniqueFd inRead(in[0]);
  UniqueFd inWrite(in[1]);
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  UniqueFd errRead(err[0]);
  UniqueFd errWrite(err[1]);

  // Its own process group: the whole pipeline of a command line can be
  // ended at once, and the terminal's keys never reach it.
  SpawnSetup setup(POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, inRead.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), STDERR_FILENO);

  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string line = command;
  char* argv[] = {shell.data(), option.data(), line.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, shell.c_str(), &setup.actions, &setup.attributes, argv, environ) != 0)
    return false;
  pid_ = pid;
  // Only the child keeps the ends it uses; ours never block.
  inRead.reset();
  errWrite.reset();
  ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);
  ::fcntl(errRead.get(), F_SETFL, ::fcntl(errRead.get(), F_GETFL) | O_NONBLOCK);
  input_ = std::move(inWrite);
  errors_ = std::move(errRead);
  pipeSignal_ = std::make_unique<IgnoredPipeSignal>();
  return true;
}

void PipedCommand::ReadErrors() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(errors_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      errors_.reset();  // the end of the error output (or it cannot be read)
      return;
    }
    if (n < 0) return;  // nothing more for now
    for (ssize_t i = 0; i < n && !lineEnded_; ++i) {
      const char c = buffer[i];
      if (c == '\n' || c == '\r') {
        // A line end before any text does not end the line looked for.
        lineEnded_ = !errorLine_.empty();
      } else if (errorLine_.size() < kErrorLineLimit) {
        errorLine_ += c;
      }
    }
  }
}

PipedCommand::Result PipedCommand::Write(std::string_view bytes, const GiveUp& giveUp) {
  if (pid_ <= 0 || input_.get() < 0) return Result::kFailed;
  auto progress = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Result::kFailed;  // EPIPE: it stopped reading
    // The pipe is full: wait until it takes more, reading the error output
    // meanwhile so that the command never waits for us either.
    pollfd fds[2] = {{input_.get(), POLLOUT, 0}, {errors_.get(), POLLIN, 0}};
    if (::poll(fds, 2, kSliceMs) < 0 && errno != EINTR) return Result::kFailed;
    if (fds[1].revents != 0) ReadErrors();
    if (giveUp && giveUp()) {
      Kill();
      return Result::kCancelled;
    }
    if (Clock::now() - progress >= stallLimit_) {
      Kill();
      return Result::kStalled;
    }
  }
  return Result::kDone;
}

bool PipedCommand::Exited(int& status) {
  pid_t waited;
  do {
    waited = ::waitpid(pid_, &status, WNOHANG);
  } while (waited < 0 && errno == EINTR);
  if (waited == 0) return false;
  pid_ = -1;  // reaped, or not ours to wait for any more
  if (waited < 0) status = -1;
  return true;
}

void PipedCommand::Kill() {
  if (pid_ <= 0) return;
  // The leader is left unreaped until the end, so the number of its group
  // cannot pass to another process while signals are sent to it.
  enum class State { kRunning, kEnded, kGone };
  const auto state = [this] {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return errno == EINTR ? State::kRunning : State::kGone;
    return info.si_pid == pid_ ? State::kEnded : State::kRunning;
  };
  if (state() != State::kGone) {
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + kTermGrace;
    while (state() == State::kRunning && Clock::now() < deadline) ::poll(nullptr, 0, 10);
    // Whatever of the group did not stop is stopped now.
    if (state() != State::kGone) ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

PipedCommand::Result PipedCommand::Finish(const GiveUp& giveUp) {
  input_.reset();
  Result result = Result::kFailed;
  if (pid_ > 0) {
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
      if (Exited(status)) {
        result = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Result::kDone
                                                                              : Result::kFailed;
        break;
      }
      pollfd fds[1] = {{errors_.get(), POLLIN, 0}};
      if (::poll(fds, 1, kSliceMs) > 0) ReadErrors();
      if (giveUp && giveUp()) {
        Kill();
        result = Result::kCancelled;
        break;
      }
      if (Clock::now() - start >= stallLimit_) {
        Kill();
        result = Result::kStalled;
        break;
      }
    }
  }
  // What the command wrote before it ended; a descendant that keeps the
  // error output open is not waited for.
  if (errors_.get() >= 0) ReadErrors();
  errors_.reset();
  pipeSignal_.reset();
  return result;
}

}  // namespace qb
