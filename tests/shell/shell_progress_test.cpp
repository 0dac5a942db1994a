// add's progress line: on a terminal (a real pseudo-terminal, given by
// script) one line that is redrawn in place and taken away before each
// problem and at the end; with --quiet or without a terminal, none.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;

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

}  // namespace
}  // namespace qb::shelltest
