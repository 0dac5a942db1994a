// The terminal key decoder over any byte stream: the bytes arrive on a real
// pseudo-terminal whose program side the real terminal layer reads (ncurses
// with the terminal description, then our own decoding of escapes, Alt
// prefixes, UTF-8 and control codes). The terminal type is $QB_FUZZ_TERM
// (xterm-256color when unset).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/keys.h"
#include "platform/tty_terminal.h"

namespace {

// More keys than bytes would mean keys made from nothing.
constexpr int kMaxKeysPerByte = 1;

struct Pty {
  int master = -1;
  int slave = -1;
  std::unique_ptr<qb::TtyTerminal> terminal;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) qb::fuzz::Finding("no pty");
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    fcntl(master, F_SETFL, O_NONBLOCK);
    const char* term = std::getenv("QB_FUZZ_TERM");
    std::string error;
    terminal =
        qb::TtyTerminal::Open({slave, slave, term != nullptr ? term : "xterm-256color"}, error);
    if (!terminal) {
      std::fprintf(stderr, "%s\n", error.c_str());
      qb::fuzz::Finding("the terminal cannot be opened");
    }
  }

  // Throws away what the program side has written.
  void Drain() const {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Pty pty;
  if (size > 1024) return 0;  // well inside the pty's buffer
  pty.Drain();
  if (size > 0 && write(pty.master, data, size) != static_cast<ssize_t>(size))
    qb::fuzz::Finding("the pty took fewer bytes");
  // The pty hands bytes over a moment later; wait until all have arrived.
  for (int tries = 0; tries < 1000; ++tries) {
    int ready = 0;
    if (ioctl(pty.slave, FIONREAD, &ready) != 0 || ready >= static_cast<int>(size)) break;
    usleep(100);
  }
  int keys = 0;
  while (pty.terminal->ReadKey(0)) {
    if (++keys > static_cast<int>(size) * kMaxKeysPerByte)
      qb::fuzz::Finding("more keys than bytes");
  }
  pty.terminal->DiscardInput();
  pty.Drain();
  return 0;
}
