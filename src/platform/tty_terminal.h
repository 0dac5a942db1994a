// The real terminal: ncurses reads and decodes the keys, our own ANSI writer
// draws the cells, and the terminal is always given back as it was found.
#pragma once

#include <memory>
#include <string>

#include "platform/terminal.h"

namespace qb {

class TtyTerminal : public Terminal {
 public:
  struct Options {
    int inFd = 0;
    int outFd = 1;
    std::string term;  // terminal type; empty = $TERM
  };

  // Takes over the terminal; nullptr and a one-line reason when it cannot.
  static std::unique_ptr<TtyTerminal> Open(const Options& options, std::string& error);

  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  void Present(Screen& screen) override;
  std::optional<Key> ReadKey(int timeoutMs) override;
  void DiscardInput() override;
  void Bell() override;
  void Suspend() override;
  void Resume(Screen& screen) override;
  TimeOfDay LocalTime() override;

  struct Impl;

 private:
  explicit TtyTerminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The one-line notice shown while the terminal is smaller than the screen.
std::string TooSmallNotice(int rows, int columns);

}  // namespace qb
