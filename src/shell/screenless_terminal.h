// The terminal of the shell commands: there is no screen. Whatever the
// commands draw goes nowhere, no key ever comes, and a question gets Esc.
#pragma once

#include "platform/terminal.h"

namespace qb {

class ScreenlessTerminal : public Terminal {
 public:
  void Present(Screen& screen) override;
  std::optional<Key> ReadKey(int timeoutMs) override;
  void DiscardInput() override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume(Screen& screen) override;
  TimeOfDay LocalTime() override;
};

}  // namespace qb
