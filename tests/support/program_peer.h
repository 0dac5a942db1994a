// One run of the program in a process of its own: the real start-up and
// command loop on a home and its drives, with a terminal without a display
// that takes its keys from the test and, whenever the program waits for a
// key, tells the test what the screen shows. Two of them on one home are two
// QuillBox programs on one catalog.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::test {

class ProgramPeer {
 public:
  // Starts the program on home with the drives (letter, host path) and
  // waits until it waits for its first key.
  ProgramPeer(const std::string& home, const std::vector<std::pair<char, std::string>>& drives);
  // Kills the program if it still runs.
  ~ProgramPeer();
  ProgramPeer(const ProgramPeer&) = delete;
  ProgramPeer& operator=(const ProgramPeer&) = delete;

  // Types the keys (each character as itself, Return as "\r", Esc as
  // "\x1b") and waits until the program waits for the next key or ends.
  void Keys(std::string_view keys);

  // The screen when the program last waited for a key, one line per row.
  const std::string& screen() const { return screen_; }
  // The words of the main screen's message box, one blank between them.
  std::string MessageBox() const;
  // Warning sounds and bells so far.
  int bells() const { return bells_; }
  // True once the program has ended; its exit status then.
  bool ended() const { return ended_; }
  int status() const { return status_; }
  // Every screen shown at a key so far, in order.
  const std::vector<std::string>& screens() const { return screens_; }

 private:
  // Reads the program's next report; false when none came in time.
  bool Report();

  pid_t pid_ = -1;
  int toProgram_ = -1;
  int fromProgram_ = -1;
  std::string screen_;
  std::vector<std::string> screens_;
  int bells_ = 0;
  bool ended_ = false;
  int status_ = -1;
};

}  // namespace qb::test
