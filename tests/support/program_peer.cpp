/*
 * Runs the program in a forked child and talks to it over two pipes: the test sends keys as a
 * 4-byte length and the bytes, and the child sends back reports. The child's PeerTerminal sends a
 * screen report each time it would block for a key with none queued, then blocks until keys
 * arrive. The constructor and each Keys call read exactly one report, so the test and the program
 * take turns and never both wait. When the application returns or throws, the child sends an ended
 * report with its status and exits.
 */
#include "support/program_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/application.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/home.h"
#include "support/headless_terminal.h"

namespace qb::test {

namespace {

// A report is one of these, a 4-byte number, then for kScreen the bells so
// far (4 bytes), the length of the screen text (4 bytes) and the text.
constexpr char kScreen = 'S';
// For an ended report, the 4-byte number that follows is the exit status, and nothing comes after
// it.
constexpr char kEnded = 'E';
// Each part of a report must arrive within 30 seconds, or Report gives up and returns false.
constexpr int kReportTimeoutMs = 30000;

// write may take fewer bytes than asked, so it loops; EINTR is retried, while an error or a
// zero-byte write returns false.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads size bytes, waiting at most timeoutMs for each part (-1: for ever).
bool ReadAll(int fd, void* data, std::size_t size, int timeoutMs) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    // Polling before each read lets a hung peer fail after timeoutMs instead of blocking the
    // reader.
    const int r = ::poll(&ready, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sent in the host's byte order, which suits both ends because they are the same build split by
// fork.
bool WriteNumber(int fd, std::uint32_t n) { return WriteAll(fd, &n, sizeof n); }

// The program's terminal: when the program waits for a key and the test has
// typed none, it reports the screen and waits for the test's next keys.
class PeerTerminal : public HeadlessTerminal {
 public:
  PeerTerminal(int keysIn, int reportsOut) : keysIn_(keysIn), reportsOut_(reportsOut) {}

  std::optional<Key> ReadKey(int timeoutMs) override {
    // A zero timeout is a look for a key that must not block, so only a real wait with an empty
    // script reports and asks for keys.
    if (pendingKeys() == 0 && timeoutMs != 0) {
      const std::string text = ScreenDump(lastPresented());
      // If a report cannot be written, the test's end is gone, so the child exits with 90 rather
      // than run on without input.
      if (!WriteAll(reportsOut_, &kScreen, 1) ||
          !WriteNumber(reportsOut_, static_cast<std::uint32_t>(bells())) ||
          !WriteNumber(reportsOut_, static_cast<std::uint32_t>(text.size())) ||
          !WriteAll(reportsOut_, text.data(), text.size()))
        ::_exit(90);
      std::uint32_t length = 0;
      // Waits with no limit, since the test decides when to type; when the parent closes its end,
      // the read fails and the child exits with 91.
      if (!ReadAll(keysIn_, &length, sizeof length, -1)) ::_exit(91);
      std::string keys(length, '\0');
      if (!ReadAll(keysIn_, keys.data(), keys.size(), -1)) ::_exit(91);
      // The keys go to the headless terminal, and the base ReadKey below then returns the first of
      // them.
      Type(keys);
    }
    return HeadlessTerminal::ReadKey(timeoutMs);
  }

 private:
  int keysIn_;
  int reportsOut_;
};

[[noreturn]] void RunProgram(const std::string& home,
                             const std::vector<std::pair<char, std::string>>& drives, int keysIn,
                             int reportsOut) {
  int status = 92;
  try {
    PeerTerminal terminal(keysIn, reportsOut);
    Console console(terminal);
    DosServices dos;
    dos.SetProgramPath(ProgramPathIn(home));
    for (const auto& [letter, path] : drives) dos.MapDrive(letter, path);
    status = RunApplication(console, dos);
  } catch (...) {
    status = 93;
  }
  // The ended report is sent even after an exception; _exit then skips atexit handlers and stdio
  // flushing, so the forked child does not repeat the parent's teardown.
  WriteAll(reportsOut, &kEnded, 1);
  WriteNumber(reportsOut, static_cast<std::uint32_t>(status));
  ::_exit(status);
}

}  // namespace

ProgramPeer::ProgramPeer(const std::string& home,
                         const std::vector<std::pair<char, std::string>>& drives) {
  int keys[2] = {-1, -1};
  int reports[2] = {-1, -1};
  if (::pipe2(keys, O_CLOEXEC) != 0 || ::pipe2(reports, O_CLOEXEC) != 0) return;
  // Flushed before fork, so output still buffered is not written a second time by the child.
  std::fflush(nullptr);
  pid_ = ::fork();
  // Each side closes the pipe ends it does not use, so a read sees end-of-file once the other
  // process closes its end or dies.
  if (pid_ == 0) {
    ::close(keys[1]);
    ::close(reports[0]);
    RunProgram(home, drives, keys[0], reports[1]);
  }
  ::close(keys[0]);
  ::close(reports[1]);
  toProgram_ = keys[1];
  fromProgram_ = reports[0];
  // If fork failed, pid_ is negative, and no report is awaited because no program runs.
  if (pid_ > 0) Report();
}

// Closing toProgram_ makes a child blocked on keys exit with 91; SIGKILL and waitpid still end and
// reap a child that is busy.
ProgramPeer::~ProgramPeer() {
  if (toProgram_ >= 0) ::close(toProgram_);
  if (fromProgram_ >= 0) ::close(fromProgram_);
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ProgramPeer::Keys(std::string_view keys) {
  // Cleared first, so a failed send or a report that never comes leaves an empty screen instead of
  // the previous one.
  screen_.clear();
  if (ended_ || pid_ <= 0) return;
  if (!WriteNumber(toProgram_, static_cast<std::uint32_t>(keys.size())) ||
      !WriteAll(toProgram_, keys.data(), keys.size()))
    return;
  Report();
}

bool ProgramPeer::Report() {
  char kind = 0;
  if (!ReadAll(fromProgram_, &kind, 1, kReportTimeoutMs)) return false;
  std::uint32_t n = 0;
  if (!ReadAll(fromProgram_, &n, sizeof n, kReportTimeoutMs)) return false;
  // The status comes from the report, not from waitpid, which only reaps the child.
  if (kind == kEnded) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    status_ = static_cast<int>(n);
    return true;
  }
  bells_ = static_cast<int>(n);
  std::uint32_t length = 0;
  if (!ReadAll(fromProgram_, &length, sizeof length, kReportTimeoutMs)) return false;
  screen_.assign(length, '\0');
  if (!ReadAll(fromProgram_, screen_.data(), screen_.size(), kReportTimeoutMs)) return false;
  screens_.push_back(screen_);
  return true;
}

// Walks screen_ row by row; for rows 14 to 18, it splits the row into UTF-8 characters and keeps
// rows whose 37th character is the frame's "│". From each of those rows it takes characters 39 to
// 76, without the trailing blanks.
std::string ProgramPeer::MessageBox() const {
  // The box's inner rows lie between its frame's "│" at columns 37 and 77.
  std::string text;
  std::size_t start = 0;
  for (int row = 1; start < screen_.size(); ++row) {
    std::size_t end = screen_.find('\n', start);
    if (end == std::string::npos) end = screen_.size();
    const std::string line = screen_.substr(start, end - start);
    start = end + 1;
    if (row < 14 || row > 18) continue;
    // Columns are characters; "│" and the box-drawing glyphs take 3 bytes.
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      // Width comes from the lead byte: 0xE2, which starts "│", gives 3 bytes, and plain ASCII
      // gives 1.
      const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      cells.push_back(line.substr(i, len));
      i += len;
    }
    if (cells.size() < 77 || cells[36] != "│") continue;
    std::string inner;
    for (int c = 38; c <= 75; ++c) inner += cells[static_cast<std::size_t>(c)];
    // On an all-blank row, find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // row is erased.
    inner.erase(inner.find_last_not_of(' ') + 1);
    if (!text.empty() && !inner.empty()) text += ' ';
    text += inner;
  }
  // Collapses each run of blanks to one: "a   b" becomes "a b".
  for (std::size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
  return text;
}

}  // namespace qb::test
