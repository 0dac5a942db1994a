// However the program ends (SIGTERM, SIGHUP, SIGINT, SIGQUIT, an abort) and
// wherever it is (the main screen, a pulled-down menu, a dialog waiting for
// typed text), the terminal it leaves behind is the one it was given: the
// same line settings (stty), the cursor shown, the keypad modes off and the
// normal screen, in a real pseudo-terminal (tmux).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace qb {
namespace {

using testing::TmuxSession;

// Notes the line settings, runs the program, and says how it ended and
// whether the settings afterwards are the ones it found.
std::vector<std::string> Command() {
  return {"sh", "-c",
          "ulimit -c 0; export LANG=C.UTF-8 TERM=xterm-256color; before=$(stty -g); "
          "\"$0\" --home \"$1\"; status=$?; "
          "if [ \"$(stty -g)\" = \"$before\" ]; then same=same; else same=changed; fi; "
          "echo \"[exit $status, modes $same]\"; exec sleep 120",
          QB_BINARY, "{folder}/home"};
}

struct Place {
  const char* name;
  std::vector<std::string> keys;  // from the main screen
  const char* shown;              // what the screen shows once there
};

const Place kPlaces[] = {
    {"MainScreen", {}, "[Configuration Data]"},
    {"PulledDownMenu", {"Enter"}, "DOS Shell"},
    // Utilities, Make a Database: the name dialog with its cursor.
    {"Dialog",
     {"Enter", "Right", "Right", "Right", "m"},
     "Enter the name of the diskette database"},
};

class TerminalRestoreTest : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TerminalRestoreTest, EveryEndingGivesTheTerminalBackAsFound) {
  const Place& place = GetParam();
  struct Ending {
    int signal;
    int status;
  };
  for (const Ending& e : {Ending{SIGTERM, 143}, Ending{SIGHUP, 129}, Ending{SIGINT, 130},
                          Ending{SIGQUIT, 131}, Ending{SIGABRT, 134}}) {
    SCOPED_TRACE(strsignal(e.signal));
    TmuxSession tmux(80, 25, Command());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
    if (!place.keys.empty()) tmux.SendKeys(place.keys);
    ASSERT_TRUE(tmux.WaitForText(place.shown)) << tmux.Capture();
    // While the program runs, it has the keypad and the cursor to itself.
    EXPECT_EQ(tmux.PaneFormat("#{keypad_cursor_flag}"), "1");
    const pid_t pid = tmux.FindChild("quillbox");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, e.signal), 0);
    const std::string ended = "[exit " + std::to_string(e.status) + ", modes same]";
    EXPECT_TRUE(tmux.WaitForText(ended)) << tmux.Capture();
    EXPECT_EQ(tmux.PaneFormat("#{cursor_flag}"), "1") << "the cursor is hidden";
    EXPECT_EQ(tmux.PaneFormat("#{alternate_on}"), "0") << "left on the alternate screen";
    EXPECT_EQ(tmux.PaneFormat("#{keypad_cursor_flag}#{keypad_flag}"), "00")
        << "the keypad is left in application mode";
  }
}

std::string PlaceName(const ::testing::TestParamInfo<Place>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Places, TerminalRestoreTest, ::testing::ValuesIn(kPlaces), PlaceName);

}  // namespace
}  // namespace qb
