#include "platform/terminfo_probe.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace qb {

// Asked before newterm, which does not clean up after an unknown type.
bool KnownTerminalType(const std::string& term) {
  if (term.empty()) return false;
  const UniqueFd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null.get() < 0) return false;
  TERMINAL* const previous = cur_term;
  int status = 0;
  const bool known = setupterm(term.c_str(), null.get(), &status) == OK;
  if (known) del_curterm(cur_term);
  set_curterm(previous);
  return known;
}

}  // namespace qb
