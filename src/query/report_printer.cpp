#include "query/report_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qb {

namespace {

// Owns what posix_spawn needs to be told, and frees it on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ReportPrinter::~ReportPrinter() { Finish(); }

bool ReportPrinter::Start(const std::string& command) {
  Finish();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  // The child gets the default SIGPIPE back, whatever this process does with it.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);

  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string line = command;
  char* argv[] = {shell.data(), option.data(), line.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, shell.c_str(), &setup.actions, &setup.attributes, argv, environ);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return false;
  }
  pid_ = pid;
  input_ = fds[1];
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  pipeIgnored_ = ::sigaction(SIGPIPE, &ignore, &oldPipeAction_) == 0;
  return true;
}

bool ReportPrinter::Emit(std::string_view line) {
  if (input_ < 0) return false;
  const std::string text = PlainTextLine(line);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // EPIPE: the command stopped reading
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReportPrinter::Finish() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  bool ok = false;
  if (pid_ > 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    ok = waited == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
  }
  if (pipeIgnored_) ::sigaction(SIGPIPE, &oldPipeAction_, nullptr);
  pipeIgnored_ = false;
  return ok;
}

}  // namespace qb
