// The device under the console: shows cells, delivers keys, rings the bell.
#pragma once

#include <optional>

#include "platform/keys.h"
#include "platform/screen.h"

namespace qb {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the screen's changed cells and its cursor.
  virtual void Present(Screen& screen) = 0;
  // Waits up to timeout_ms for a key (0 = do not wait, negative = wait forever).
  virtual std::optional<Key> ReadKey(int timeoutMs) = 0;
  // Discards keys typed ahead.
  virtual void DiscardInput() = 0;
  virtual void Bell() = 0;
  // Hands the terminal to a child program and takes it back.
  virtual void Suspend() = 0;
  virtual void Resume(Screen& screen) = 0;
  virtual TimeOfDay LocalTime() = 0;
};

}  // namespace qb
