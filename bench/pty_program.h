// The real program in a pseudo-terminal of 80 x 25: what it sends is read
// back byte for byte, keys are written as a terminal sends them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::bench {

class PtyProgram {
 public:
  PtyProgram() = default;
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Starts argv with the variables env (NAME=value) added; false when it cannot.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  pid_t pid() const { return pid_; }

  void Send(std::string_view bytes);
  // Reads until marker has arrived (true) or timeout_ms have passed (false).
  bool ReadUntil(std::string_view marker, int timeoutMs, std::string& out);
  // Reads until nothing has arrived for quiet_ms, at most max_ms in all.
  std::string ReadUntilQuiet(int quietMs, int maxMs);
  // Waits up to timeout_ms for output and reads what came at once; empty when none.
  std::string ReadNextBurst(int timeoutMs);
  // Processor time the program has used so far, in nanoseconds; -1 when unknown.
  std::int64_t CpuNanoseconds() const;
  // Ends the program (SIGTERM, then SIGKILL) and reaps it.
  void Stop();

 private:
  // Bytes that are there now or within wait_ms; false at end of file.
  bool ReadSome(int waitMs, std::string& out);

  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace qb::bench
