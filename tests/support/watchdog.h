#pragma once

#include <unistd.h>

namespace qb::test {

// Ends the test process (SIGALRM) when a scope has not ended in time, so a
// walk that never ends fails at once instead of hanging the run.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

}  // namespace qb::test
