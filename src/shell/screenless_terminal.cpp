/*
 * Implements the screenless terminal: drawing and resuming do nothing, every key read returns Esc
 * at once whatever the timeout, and the time is the local clock's.
 */
#include "shell/screenless_terminal.h"

#include <ctime>

namespace qb {

void ScreenlessTerminal::Present(Screen& /*screen*/) {}

std::optional<Key> ScreenlessTerminal::ReadKey(int /*timeoutMs*/) { return kKeyEsc; }

void ScreenlessTerminal::Resume(Screen& /*screen*/) {}

TimeOfDay ScreenlessTerminal::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace qb
