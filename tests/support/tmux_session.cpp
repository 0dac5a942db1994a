/*
 * Runs external programs with their output captured, and drives a program inside a private tmux
 * server for terminal tests. RunProgram forks and execs with both output streams piped back,
 * reading them together until both close. Each TmuxSession method is one tmux command sent through
 * RunProgram to the server named by socket_, against the session "main". The constructor must
 * succeed (started()) before keys, captures or waits mean anything, and the destructor kills the
 * server and deletes the folder. ParseStyledCapture turns "capture-pane -e" text into cells, and
 * ProcessEnded and FindChild read /proc to follow processes.
 */
#include "support/tmux_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qb::testing {

namespace {

// Reads at most one 4096-byte chunk per call. On end of file, or on any error other than EINTR, it
// closes fd and sets it to -1, which is how RunProgram's poll loop learns to stop watching that
// stream. EINTR leaves fd open for the next poll.
void ReadAvailable(int& fd, std::string& into) {
  std::array<char, 4096> buffer;
  const ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

// Both output streams are read in one poll loop rather than one after the other, so a child that
// fills the stderr pipe cannot stall while the parent blocks on stdout. If a pipe or fork fails,
// status stays -1.
RunResult RunProgram(const std::vector<std::string>& argv) {
  RunResult result;
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the raw pipe ends out of the executed program; dup2 gives the child
  // descriptors 1 and 2 without the flag, so those survive exec.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  // The char* array is built before fork so the child only dups and execs. It points into argv's
  // strings, which stay alive until execvp has copied them.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  // Standard input comes from /dev/null, so a program that reads input gets end of file instead of
  // blocking. If exec fails the child leaves with 127; _exit skips the parent's exit handlers and
  // stdio buffers.
  if (pid == 0) {
    const int nullFd = open("/dev/null", O_RDONLY);
    dup2(nullFd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the read ends would never see end of
  // file and the loop below would never finish.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  // poll ignores negative descriptors, so a stream already closed by ReadAvailable stays in the
  // array and simply reports no events.
  int fds[2] = {out[0], err[0]};
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) break;
    // End of file shows up as POLLHUP in revents; the read then returns 0 and the stream closes.
    if (fds[0] >= 0 && p[0].revents) ReadAvailable(fds[0], result.output);
    if (fds[1] >= 0 && p[1].revents) ReadAvailable(fds[1], result.errors);
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  // Reaps the child, retrying when interrupted. A signal death maps to 128 + signal, as shells do,
  // so SIGKILL (9) gives 137.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  return result;
}

// Rows start with one empty row, and each '\n' opens a new one, so output ending in a newline
// leaves an empty last row. The current style is not reset at a newline, so it carries into the
// next row. Example: "\x1b[1;34mA" yields cell "A" bold with fg "34".
std::vector<std::vector<StyledCell>> ParseStyledCapture(const std::string& capture) {
  std::vector<std::vector<StyledCell>> rows(1);
  StyledCell style;
  std::size_t i = 0;
  while (i < capture.size()) {
    const auto b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    // Only ESC '[' ... 'm' sequences are read. An empty parameter, or none at all, counts as 0 and
    // resets the style.
    if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < capture.size() && capture[j] != 'm') ++j;
      std::vector<std::string> params;
      std::istringstream in(capture.substr(i + 2, j - i - 2));
      for (std::string p; std::getline(in, p, ';');) params.push_back(p.empty() ? "0" : p);
      if (params.empty()) params.push_back("0");
      for (std::size_t k = 0; k < params.size(); ++k) {
        const int v = std::atoi(params[k].c_str());
        if (v == 0) {
          style = StyledCell{};
        } else if (v == 1) {
          style.bold = true;
        } else if (v == 22) {
          style.bold = false;
        } else if (v == 38 || v == 48) {
          // 38;5;n or 38;2;r;g;b
          const std::size_t count = k + 1 < params.size() && params[k + 1] == "2" ? 4 : 2;
          std::string colour = params[k];
          for (std::size_t n = 1; n <= count && k + n < params.size(); ++n)
            colour += ";" + params[k + n];
          (v == 38 ? style.fg : style.bg) = colour;
          k += count;
        } else if (v == 39) {
          style.fg.clear();
        } else if (v == 49) {
          style.bg.clear();
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
          style.fg = params[k];
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
          style.bg = params[k];
        }
      }
      // Skips the closing 'm'.
      i = j + 1;
      continue;
    }
    // The UTF-8 lead byte gives the glyph length: 0xE2 (as in "═") takes 3 bytes, 0xF0 and above
    // take 4. Anything below 0xC0, including a stray continuation byte, is one byte.
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    StyledCell cell = style;
    cell.glyph = capture.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

// Exit status 0 means tmux started; RunProgram reports 127 when it cannot be executed.
bool TmuxSession::Available() { return RunProgram({"tmux", "-V"}).status == 0; }

// The socket name pairs the pid with a process-wide counter, so concurrent test processes and
// several sessions in one process each get their own server.
TmuxSession::TmuxSession(int width, int height, const std::vector<std::string>& argv) {
  static std::atomic<int> counter{0};
  socket_ = "qb-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::string tmpl = (std::filesystem::temp_directory_path() / "qb-tmux-XXXXXX").string();
  // mkdtemp fills the X's in place. On failure dir_ stays empty and started_ stays false.
  if (mkdtemp(tmpl.data()) == nullptr) return;
  dir_ = tmpl;
  const std::string config = dir_ + "/tmux.conf";
  // The temporary stream is flushed when the statement ends, before new-session reads the file.
  // Status off gives the program every row, escape-time 0 delivers Escape at once, and
  // remain-on-exit off closes the pane when its program ends.
  std::ofstream(config) << "set -g status off\n"
                           "set -g escape-time 0\n"
                           "set -g remain-on-exit off\n";
  std::vector<std::string> args = {
      "-f",   config, "new-session",         "-d", "-s",
      "main", "-x",   std::to_string(width), "-y", std::to_string(height)};
  for (std::string arg : argv) {
    // The search restarts from the front after each replacement, so every "{folder}" is replaced;
    // 8 is the length of "{folder}".
    for (auto at = arg.find("{folder}"); at != std::string::npos; at = arg.find("{folder}")) {
      arg.replace(at, 8, dir_);
    }
    args.push_back(arg);
  }
  started_ = Tmux(args).status == 0;
}

// Runs even if the session never started; a failing kill-server only returns a nonzero status.
// remove_all takes an error_code so the destructor cannot throw.
TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// args is taken by value because the "tmux -L socket" prefix is inserted into it.
RunResult TmuxSession::Tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-L", socket_});
  return RunProgram(args);
}

std::string TmuxSession::Capture(bool escapes) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "main"};
  if (escapes) args.push_back("-e");
  return Tmux(args).output;
}

std::vector<std::string> TmuxSession::CaptureLines(bool escapes) {
  std::vector<std::string> lines;
  // getline splits on '\n' and drops the empty piece after a final newline.
  std::istringstream in(Capture(escapes));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The pane is captured at least once even with a zero timeout, then every 20 ms. A capture taken
// just after the deadline still gets judged before false is returned.
bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& predicate, int timeoutMs,
                          bool escapes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (predicate(Capture(escapes))) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxSession::WaitForText(const std::string& text, int timeoutMs) {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; },
                 timeoutMs);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

// -l sends the text literally, so "Enter" arrives as five letters, not as a key name.
void TmuxSession::SendText(const std::string& text) {
  Tmux({"send-keys", "-t", "main", "-l", text});
}

void TmuxSession::Resize(int width, int height) {
  Tmux({"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
}

void TmuxSession::KillPane() { Tmux({"kill-pane", "-t", "main"}); }

std::string TmuxSession::PaneTty() { return PaneFormat("#{pane_tty}"); }

std::string TmuxSession::PaneFormat(const std::string& format) {
  std::string value = Tmux({"display-message", "-p", "-t", "main", format}).output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

pid_t TmuxSession::PanePid() {
  // atoi gives 0 when tmux prints nothing.
  return static_cast<pid_t>(
      std::atoi(Tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"}).output.c_str()));
}

bool ProcessEnded(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // kill with signal 0 only probes. Any failure, a missing process included, counts as ended.
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state letter follows the last ')', because the command name in brackets may itself
    // contain ')'. A zombie still answers kill(pid, 0), so it is caught here.
    const auto close = line.rfind(')');
    if (close != std::string::npos && line.compare(close + 1, 2, " Z") == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

pid_t TmuxSession::FindChild(const std::string& name, int timeoutMs) {
  const pid_t parent = PanePid();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // do-while scans /proc at least once, even with a zero timeout. Non-numeric entries are skipped,
  // and if several children match, the last one read wins.
  do {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (const dirent* entry = readdir(proc)) {
      const std::string pidText = entry->d_name;
      if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat("/proc/" + pidText + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...
      const auto open = line.find('(');
      const auto close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string comm = line.substr(open + 1, close - open - 1);
      std::istringstream rest(line.substr(close + 1));
      std::string state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent && comm == name) found = static_cast<pid_t>(std::atoi(pidText.c_str()));
    }
    closedir(proc);
    if (found > 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

}  // namespace qb::testing
