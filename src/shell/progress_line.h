// The one line on standard error that shows how far a long shell command
// has come: on a terminal only, never wider than the terminal is at the
// moment it is drawn, redrawn in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

// head, then as much of the end of path as leaves the line less than
// columns wide (a cut path begins with "..."); columns 0 (unknown) cuts
// nothing. Widths count UTF-8 characters, East Asian wide ones as two.
std::string FitProgressLine(std::string_view head, std::string_view path, int columns);

class ProgressLine {
 public:
  // shown: standard error is a terminal and the user wants the line.
  ProgressLine(bool shown, std::size_t total);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // "DONE/TOTAL RATE/s PATH", at most ten times a second.
  void Update(std::size_t done, std::string_view path);
  // Takes the line away (before a problem is written, and at the end).
  void Clear();

 private:
  bool shown_;
  std::size_t total_;
  bool drawn_ = false;
  // What takes the line drawn away on a terminal columns wide now.
  std::string Erasure(int columns) const;

  // The width of the line drawn: a terminal made narrower since may have
  // folded it onto more rows.
  int drawnWidth_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace qb
