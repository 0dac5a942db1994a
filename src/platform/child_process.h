// Running other programs: in the foreground of the terminal, or fed through
// a pipe while this program stays responsive.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace qb {

// Runs program (no arguments) and waits for it to end. While it runs, the
// keyboard's interrupt and quit keys belong to it, not to us. 0 when it ran
// (whatever it returned), else an errno value.
[[nodiscard]] int RunInteractive(const std::string& program);

// A shell command line that reads what is written to its standard input. Its
// standard output is discarded, so it cannot write over the full-screen
// display; the first line of its error output is kept to say why it failed.
// Nothing here blocks: writing and waiting for the end go in short slices of
// poll(), and between slices the caller's check may give up.
class PipedCommand {
 public:
  enum class Result { kDone, kFailed, kCancelled, kStalled };
  // Asked between the slices of a wait; true gives up.
  using GiveUp = std::function<bool()>;

  // How long a command may take no byte of its input, or not end once the
  // input has ended, before it counts as stuck.
  static constexpr std::chrono::milliseconds kStallLimit{60'000};

  PipedCommand();
  // Ends the command as Finish does, ending it by force if it will not stop.
  ~PipedCommand();
  PipedCommand(const PipedCommand&) = delete;
  PipedCommand& operator=(const PipedCommand&) = delete;

  // Runs /bin/sh -c command in a process group of its own; false when it
  // cannot be started.
  bool Start(const std::string& command, std::chrono::milliseconds stallLimit = kStallLimit);
  // Writes all of bytes: kFailed when the command no longer reads its input,
  // kCancelled or kStalled when the wait was given up (the command is then
  // ended at once).
  Result Write(std::string_view bytes, const GiveUp& giveUp);
  // Ends the input and waits for the command: kDone only when it exited with
  // status 0, kFailed for any other end; kCancelled and kStalled as for Write.
  Result Finish(const GiveUp& giveUp);
  // The first line the command wrote to its standard error, without its line
  // end and as the command wrote it (outside input: unchecked bytes).
  const std::string& errorLine() const { return errorLine_; }

 private:
  void ReadErrors();
  bool Exited(int& status);
  void Kill();

  pid_t pid_ = -1;
  UniqueFd input_;
  UniqueFd errors_;
  std::string errorLine_;
  bool lineEnded_ = false;
  std::chrono::milliseconds stallLimit_ = kStallLimit;
  // A command that stops reading must give a write error, not end the program.
  struct IgnoredPipeSignal;
  std::unique_ptr<IgnoredPipeSignal> pipeSignal_;
};

}  // namespace qb
