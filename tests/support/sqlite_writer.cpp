/*
 * Forks the sqlite3 shell with its input and output on pipes. It sends BEGIN IMMEDIATE followed by
 * a marker SELECT, then reads until the marker appears, the shell ends or ten seconds pass. The
 * marker only prints once the write lock is taken. The input pipe stays open afterwards, which
 * keeps the transaction alive. Release closes that pipe and reaps the shell.
 */
#include "support/sqlite_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace qb::test {

namespace {

constexpr auto kWaitForLock = std::chrono::seconds(10);

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SqliteWriter::SqliteWriter(const std::string& path) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0) return;
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::execlp("sqlite3", "sqlite3", "-batch", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  // The shell answers once the lock is taken (a BEGIN IMMEDIATE that fails
  // prints its error on standard error, and no answer comes).
  if (pid_ > 0 && WriteAll(input_, "BEGIN IMMEDIATE;\nSELECT 'held';\n")) {
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + kWaitForLock;
    while (answer.find("held") == std::string::npos && std::chrono::steady_clock::now() < until) {
      char buffer[64];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // End-of-file means the shell has exited, so the marker can no longer come.
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    held_ = answer.find("held") != std::string::npos;
  }
  ::close(out[0]);
}

SqliteWriter::~SqliteWriter() { Release(); }

// Closing the shell's input ends it, which rolls the transaction back. The fields are reset, so a
// second call, such as from the destructor, does nothing.
void SqliteWriter::Release() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  held_ = false;
}

}  // namespace qb::test
