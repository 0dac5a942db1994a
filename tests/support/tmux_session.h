// A program running in a real terminal: a private tmux server with one pane of a
// given size, driven with send-keys and read back with capture-pane.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qb::testing {

struct RunResult {
  int status = -1;     // exit status (128 + signal when killed), -1 when it could not run
  std::string output;  // standard output
  std::string errors;  // standard error
};
// Runs a program with its arguments (no shell), standard input from /dev/null.
RunResult RunProgram(const std::vector<std::string>& argv);

// True once the process has ended within timeout_ms: gone, or a zombie
// left for whoever reaps it.
bool ProcessEnded(pid_t pid, int timeoutMs = 5000);

// One cell of a captured pane with the colours tmux reports for it: SGR
// parameters as text ("34", "94", "38;2;170;85;0"; empty = default).
struct StyledCell {
  std::string glyph;  // UTF-8
  std::string fg;
  std::string bg;
  bool bold = false;
};
// Splits "capture-pane -p -e" output into rows of styled cells; tmux carries the
// colours in force from one line to the next.
std::vector<std::vector<StyledCell>> ParseStyledCapture(const std::string& capture);

class TmuxSession {
 public:
  static bool Available();

  // Starts argv in a detached pane of width x height with the status line off;
  // "{folder}" in an argument stands for folder().
  TmuxSession(int width, int height, const std::vector<std::string>& argv);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  // A private folder that lives as long as the session (a home for the program).
  const std::string& folder() const { return dir_; }

  // The pane's text, one line per row; with escapes, its colours as SGR sequences.
  std::string Capture(bool escapes = false);
  std::vector<std::string> CaptureLines(bool escapes = false);
  // Polls the pane until the predicate holds (true) or the time is up (false).
  bool WaitFor(const std::function<bool(const std::string&)>& predicate, int timeoutMs = 10000,
               bool escapes = false);
  bool WaitForText(const std::string& text, int timeoutMs = 10000);

  // Key names as tmux knows them ("Up", "C-Left", "F1", "M-a", "Escape").
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it stands.
  void SendText(const std::string& text);
  void Resize(int width, int height);
  // Closes the pane and its terminal.
  void KillPane();

  std::string PaneTty();
  // A tmux format expanded for the pane ("#{cursor_flag}", "#{alternate_on}").
  std::string PaneFormat(const std::string& format);
  pid_t PanePid();
  // The pid of the pane process's child with this command name, waiting for it.
  pid_t FindChild(const std::string& name, int timeoutMs = 10000);

 private:
  RunResult Tmux(std::vector<std::string> args);

  std::string socket_;
  std::string dir_;
  bool started_ = false;
};

}  // namespace qb::testing
