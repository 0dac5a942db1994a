// A restore into a Linux folder killed in the middle of a large copy, by
// SIGKILL, SIGTERM or SIGHUP, leaves no temporary file behind. The real
// program runs in a real terminal (tmux) and copies a 2 GB file from a folder
// diskette; it is killed once the copy's file is open in the target folder.
// On this file system the copy has no name until it is whole. Run so that
// unnamed files are refused (as on FAT or older NFS), the copy has a hidden
// name: SIGTERM and SIGHUP remove it before the program ends, and what
// SIGKILL leaves goes at the next restore into that folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/fat_test_support.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using fattest::Quote;
using testing::TmuxSession;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// What the process has open in folder, as /proc shows the links; waits
// until there is something or the time is up.
std::string OpenIn(pid_t pid, const std::string& folder, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  do {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
      std::error_code unreadable;
      const std::string target = fs::read_symlink(entry.path(), unreadable).string();
      if (target.rfind(folder + "/", 0) == 0) return target;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return "";
}

class RestoreKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    temp.Write("disk/.volume-label", "BIG\n");
    temp.Write("disk/SMALL.TXT", "small");
    fs::resize_file(temp.Write("disk/BIG.DAT", ""), std::uintmax_t{2} << 30);  // sparse
    const auto added = testing::RunProgram({QB_BINARY, "--home", home, "add", temp / "disk"});
    ASSERT_EQ(added.status, 0) << added.errors;
  }

  // The program with drive A: the diskette and T: the target; with
  // unnamed files refused when named is set.
  std::vector<std::string> Program(bool named) const {
    std::string line = "export LANG=C.UTF-8 TERM=xterm-256color; ";
    if (named) {
      line += "export LD_PRELOAD=" + Quote(QB_NO_UNNAMED_FILES) +
              " ASAN_OPTIONS=verify_asan_link_order=0; ";
    }
    line += Quote(QB_BINARY) + " --home " + Quote(home) + " --drive " +
            Quote("A=" + temp / "disk") + " --drive " + Quote("T=" + target);
    return {"sh", "-c", line + "; exec sleep 120"};
  }

  // Restore Files of the item at the end of keys to T:, up to the copy.
  static void StartRestore(TmuxSession& tmux, const std::vector<std::string>& mark) {
    ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
    tmux.SendKeys({"a", "r"});
    ASSERT_TRUE(tmux.WaitForText("restore to")) << tmux.Capture();
    tmux.SendText("T:");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("Select/Deselect")) << tmux.Capture();
    tmux.SendKeys(mark);
    tmux.SendKeys({"Space", "Enter"});
    ASSERT_TRUE(tmux.WaitForText("(Y/N)?")) << tmux.Capture();
    tmux.SendKeys({"y", "Enter"});
    ASSERT_TRUE(tmux.WaitForText(" Place disk BIG in Drive A:")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
  }

  TempFolder temp;
  std::string home = temp.MakeFolder("home");
  std::string target = temp.MakeFolder("target");
};

TEST_F(RestoreKillTest, AKilledCopyLeavesNothingBehind) {
  struct Ending {
    int signal;
    bool named;
  };
  const Ending endings[] = {{SIGKILL, false}, {SIGTERM, false}, {SIGHUP, false},
                            {SIGTERM, true},  {SIGHUP, true},   {SIGKILL, true}};
  for (const Ending& e : endings) {
    SCOPED_TRACE(std::string(strsignal(e.signal)) + (e.named ? ", named" : ", unnamed"));
    ASSERT_TRUE(Names(target).empty());
    TmuxSession tmux(80, 25, Program(e.named));
    ASSERT_TRUE(tmux.started());
    StartRestore(tmux, {});  // BIG.DAT, the first
    const pid_t pid = tmux.FindChild("quillbox");
    ASSERT_GT(pid, 0);
    const std::string copy = OpenIn(pid, target, 10000);
    ASSERT_FALSE(copy.empty()) << tmux.Capture();
    // Unnamed: "target/#123 (deleted)"; named: "target/.qbcopy-PID-N.tmp".
    const std::string hidden = ".qbcopy-" + std::to_string(pid) + "-";
    EXPECT_EQ(copy.find(hidden) != std::string::npos, e.named) << copy;
    ASSERT_EQ(::kill(pid, e.signal), 0);
    ASSERT_TRUE(testing::ProcessEnded(pid));
    if (!(e.named && e.signal == SIGKILL)) {
      EXPECT_TRUE(Names(target).empty()) << *Names(target).begin();
      continue;
    }
    // Nothing could remove it: the next restore into the folder does.
    const std::set<std::string> left = Names(target);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->rfind(hidden, 0), 0u) << *left.begin();
    TmuxSession next(80, 25, Program(true));
    ASSERT_TRUE(next.started());
    StartRestore(next, {"End"});  // SMALL.TXT, the last
    ASSERT_TRUE(next.WaitForText("1 files restored to path 'T:'.")) << next.Capture();
    EXPECT_EQ(Names(target), std::set<std::string>{"SMALL.TXT"});
    EXPECT_EQ(ReadAll(target + "/SMALL.TXT"), "small");
  }
}

}  // namespace
}  // namespace qb
