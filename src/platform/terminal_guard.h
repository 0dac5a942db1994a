// Gives the terminal back in its original state however the process ends:
// normal exit, SIGTERM, SIGHUP, SIGINT, SIGQUIT and crashes. The signal
// handlers remove the files being written under temporary names
// (leftover_files.h), write prepared bytes and restore the saved settings
// with async-signal-safe calls only, then let the signal take its usual
// course.
#pragma once

#include <string_view>

namespace qb {

class TerminalGuard {
 public:
  // Remembers the settings of the terminal tty_fd and installs the handlers;
  // out_fd takes the enter and leave bytes; wake_fd is written a byte when the
  // terminal is resized or the process continues after a stop, so the key wait
  // can repaint. Only one guard can exist at a time.
  TerminalGuard(int ttyFd, int outFd, int wakeFd);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  static bool InUse();

  // The bytes that start and end our use of the display (keypad mode, cursor
  // style, colours); set before the first Enter.
  void SetBytes(std::string_view enter, std::string_view leave);

  // Switches the terminal to raw mode: no echo, no line editing, no signals
  // from keys, Return as 13.
  bool Enter();
  // Writes the leave bytes and restores the original settings.
  void Leave();
  // The same with other bytes (a child program starts where the screen's
  // cursor is, not below the screen).
  void Leave(std::string_view bytes);

  // While suspended for a child program, SIGINT and SIGQUIT (which the child's
  // Ctrl+C and Ctrl+\ also send to us) are ignored.
  void SetSuspended(bool suspended);
};

}  // namespace qb
