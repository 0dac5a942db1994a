// add's progress line: on a terminal (a real pseudo-terminal, given by
// script) one line that is redrawn in place and taken away before each
// problem and at the end; with --quiet or without a terminal, none. In a
// narrow terminal (tmux) it is cut to the width, and follows a resize.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/progress_line.h"
#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using testing::TmuxSession;

TEST_F(ShellTest, AddShowsOneProgressLineOnATerminalOnly) {
  const std::string work = MakeImage("work.img", "WORK", {{"A.TXT", "a"}}, true);
  const std::string bare = MakeImage("bare.img", "", {{"B.TXT", "b"}}, true);
  const auto onTerminal = [&](const std::string& options) {
    std::string shown;
    const std::string command = std::string(QB_BINARY) + " --home " + Quote(home) + " add " +
                                options + Quote(work) + " " + Quote(bare);
    // One skipped: status 1, which script passes on.
    EXPECT_EQ(fattest::Sh("script -qec " + Quote(command) + " /dev/null", &shown), 1);
    return shown;
  };
  const std::string erase = "\r\x1b[K";
  EXPECT_EQ(onTerminal(""), erase + "0/2 0/s " + work + erase + bare + ": no volume label\r\n" +
                                "1 added, 0 updated, 1 skipped\r\n");
  std::filesystem::remove(home + "/EMPTY.QX7");
  EXPECT_EQ(onTerminal("--quiet "),
            bare + ": no volume label\r\n1 added, 0 updated, 1 skipped\r\n");
}

TEST(ProgressLineTest, TheLineIsCutToLeaveTheLastColumnFree) {
  struct Case {
    const char* name;
    std::string path;
    int columns;
    std::string line;
  };
  const Case cases[] = {
      {"unknown width: whole", "/a/long/path/disk.img", 0, "3/9 1/s /a/long/path/disk.img"},
      {"fits with a column to spare", "/a/b.img", 17, "3/9 1/s /a/b.img"},
      {"one character too many: the end of the path", "/a/bc.img", 17, "3/9 1/s ...c.img"},
      {"narrow: the end of the path after the counts", "/images/box1/disk-0042.img", 20,
       "3/9 1/s ...0042.img"},
      {"no room for the path: the counts, cut", "/a/b.img", 6, "3/9 1"},
      {"accented letters count one column each", "/é/ü/disk.img", 21, "3/9 1/s .../disk.img"},
      {"accented letters that fit", "/é/ü.img", 17, "3/9 1/s /é/ü.img"},
      {"wide characters count two", "/日本/ディスク.img", 20, "3/9 1/s ...スク.img"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitProgressLine("3/9 1/s ", c.path, c.columns), c.line) << c.name;
  }
}

// Four hundred compressed images, each decoded in a child of its own, keep
// add busy for a few seconds under a long path.
class ShellProgressTmuxTest : public ShellTest {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    folder = temp.MakeFolder("images-of-a-collection-with-a-rather-long-folder-name");
    ASSERT_EQ(fattest::Sh("set -e; cd " + Quote(folder) +
                          "; for n in $(seq 100 499); do mkfs.fat -C -n D$n d$n.img 160 "
                          ">/dev/null; gzip d$n.img; done"),
              0);
  }
  // The rows of the pane that hold text.
  static std::vector<std::string> TextRows(TmuxSession& tmux) {
    std::vector<std::string> rows;
    for (std::string row : tmux.CaptureLines()) {
      row.erase(row.find_last_not_of(' ') + 1);
      if (!row.empty()) rows.push_back(row);
    }
    return rows;
  }
  // While add runs, the pane holds one row: the progress line, cut to the
  // width (the last column free).
  static bool OneProgressRow(TmuxSession& tmux, std::size_t width) {
    const std::vector<std::string> rows = TextRows(tmux);
    return rows.size() == 1 && rows[0].find("/400 ") != std::string::npos &&
           rows[0].find("added") == std::string::npos && rows[0].size() < width;
  }
  std::vector<std::string> Program() const {
    return {"sh", "-c",
            "export LANG=C.UTF-8; " + Quote(QB_BINARY) + " --home " + Quote(home) + " add " +
                Quote(folder) + "/*.gz; exec sleep 120"};
  }

  std::string folder;
};

TEST_F(ShellProgressTmuxTest, TheLineFitsANarrowTerminal) {
  TmuxSession tmux(40, 10, Program());
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return screen.find("/400 ") != std::string::npos;
  })) << tmux.Capture();
  // Several drawings, each in place of the last: never a fragment above.
  for (int look = 0; look < 5; ++look) {
    ::usleep(150'000);
    if (tmux.Capture().find("added") != std::string::npos) break;
    EXPECT_TRUE(OneProgressRow(tmux, 40)) << tmux.Capture();
  }
  ASSERT_TRUE(tmux.WaitForText("400 added, 0 updated, 0 skipped", 60000)) << tmux.Capture();
  EXPECT_EQ(TextRows(tmux), std::vector<std::string>{"400 added, 0 updated, 0 skipped"});
}

TEST_F(ShellProgressTmuxTest, TheLineFollowsATerminalMadeNarrower) {
  TmuxSession tmux(120, 10, Program());
  ASSERT_TRUE(tmux.started());
  // The whole path fits at first: the line is wider than the pane will be.
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return screen.find("/400 ") != std::string::npos;
  })) << tmux.Capture();
  const std::vector<std::string> wide = TextRows(tmux);
  ASSERT_EQ(wide.size(), 1u) << tmux.Capture();
  EXPECT_GT(wide[0].size(), 90u) << wide[0];
  tmux.Resize(40, 10);
  // The next drawings take the folded rows away.
  ::usleep(300'000);
  if (tmux.Capture().find("added") == std::string::npos) {
    EXPECT_TRUE(OneProgressRow(tmux, 40)) << tmux.Capture();
  }
  ASSERT_TRUE(tmux.WaitForText("400 added, 0 updated, 0 skipped", 60000)) << tmux.Capture();
  EXPECT_EQ(TextRows(tmux), std::vector<std::string>{"400 added, 0 updated, 0 skipped"});
}

}  // namespace
}  // namespace qb::shelltest
