/*
 * Runs a program on a forkpty pseudo-terminal and talks to it through the master descriptor. Start
 * forks it with an 80 x 25 window, Send writes keys, and the read helpers poll the master for its
 * output. Every read helper is built on ReadSome, which returns false once the terminal reports
 * end of file. Stop, which the destructor also calls, ends and reaps the child and closes the
 * master.
 */
#include "bench/pty_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace qb::bench {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsSince(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

PtyProgram::~PtyProgram() { Stop(); }

bool PtyProgram::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child gets the terminal's slave side as its standard streams; the parent keeps master_.
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    // putenv stores the pointer, which is enough here because the strings last until execv
    // replaces the child.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    unsetenv("COLORTERM");
    execv(args[0], args.data());
    // Status 127 when execv fails; _exit leaves the copied parent's buffers and exit handlers
    // alone.
    _exit(127);
  }
  pid_ = pid;
  return true;
}

void PtyProgram::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    // A write error or zero-byte write drops the rest of the bytes without reporting it.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtyProgram::ReadSome(int waitMs, std::string& out) {
  pollfd pfd{master_, POLLIN, 0};
  // A timeout or a poll error returns true with nothing added; only a failed or empty read means
  // end of file.
  if (poll(&pfd, 1, waitMs) <= 0) return true;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtyProgram::ReadUntil(std::string_view marker, int timeoutMs, std::string& out) {
  const auto start = Clock::now();
  for (;;) {
    if (out.find(marker) != std::string::npos) return true;
    const int left = timeoutMs - MillisecondsSince(start);
    // For example, with 500 ms allowed and 480 used, the last wait is 20 ms, and the marker is
    // checked again on what came.
    if (left <= 0 || !ReadSome(left, out)) return out.find(marker) != std::string::npos;
  }
}

std::string PtyProgram::ReadUntilQuiet(int quietMs, int maxMs) {
  std::string out;
  const auto start = Clock::now();
  for (;;) {
    const std::size_t before = out.size();
    const int left = maxMs - MillisecondsSince(start);
    if (left <= 0 || !ReadSome(std::min(quietMs, left), out)) return out;
    // A wait of quietMs that brought nothing means the output has gone quiet.
    if (out.size() == before) return out;
  }
}

std::string PtyProgram::ReadNextBurst(int timeoutMs) {
  std::string out;
  if (!ReadSome(timeoutMs, out) || out.empty()) return out;
  // A frame may come in more than one read; what follows at once belongs to it.
  for (;;) {
    const std::size_t before = out.size();
    // Reads keep going while more arrives within 5 ms of the previous piece.
    if (!ReadSome(5, out) || out.size() == before) return out;
  }
}

std::int64_t PtyProgram::CpuNanoseconds() const {
  // The first number in schedstat is the process's time on the processor, in nanoseconds.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
  long long ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

void PtyProgram::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Up to 200 rounds of a 10 ms read, about 2 s, before SIGKILL.
    for (int k = 0; k < 200; ++k) {
      // Keep the terminal drained so the program can finish writing.
      std::string ignored;
      ReadSome(10, ignored);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  if (master_ >= 0) {
    close(master_);
    master_ = -1;
  }
}

}  // namespace qb::bench
