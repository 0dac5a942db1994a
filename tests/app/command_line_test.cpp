/*
 * These tests cover start-up. ParseDriveOption splits one "--drive" value. ParseCommandLine turns
 * the argument list into an action, options and an error text. ShelfFolders combines "--shelf"
 * options with a colon-separated environment string. The last test runs the built program and
 * checks its exit statuses and output streams.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "support/tmux_session.h"

namespace qb {
namespace {

using Action = CommandLine::Action;

// The letter is upper-cased. The path is everything after the first "=", so "C=disk=2.img" keeps
// "disk=2.img". Input is refused if the text is empty, has no "=", has an empty path, or has
// anything other than exactly one letter before "=".
TEST(DriveOptionTest, Parse) {
  char letter = 0;
  std::string path;
  EXPECT_TRUE(ParseDriveOption("a=/srv/floppy", letter, path));
  EXPECT_EQ(letter, 'A');
  EXPECT_EQ(path, "/srv/floppy");
  EXPECT_TRUE(ParseDriveOption("C=disk=2.img", letter, path));
  EXPECT_EQ(path, "disk=2.img");
  for (const char* bad : {"", "A", "A=", "1=/x", "AB=/x", "=/x"}) {
    EXPECT_FALSE(ParseDriveOption(bad, letter, path)) << bad;
  }
}

// Both "--opt value" and "--opt=value" are accepted. A value containing spaces, such as the
// printer command, is kept whole.
TEST(CommandLineTest, OptionsAndTheirValues) {
  const CommandLine cl = ParseCommandLine(
      {"--home", "/h", "--drive", "a=/img/a.img", "--drive=B=/srv/b", "--printer=lpr -P x"});
  EXPECT_EQ(cl.action, Action::kRun);
  EXPECT_EQ(cl.home, "/h");
  ASSERT_EQ(cl.drives.size(), 2u);
  EXPECT_EQ(cl.drives.at('A'), "/img/a.img");
  EXPECT_EQ(cl.drives.at('B'), "/srv/b");
  EXPECT_EQ(cl.printer, "lpr -P x");

  const CommandLine none = ParseCommandLine({});
  EXPECT_EQ(none.action, Action::kRun);
  EXPECT_TRUE(none.home.empty());
  EXPECT_TRUE(none.drives.empty());
}

// The environment string is read only when no "--shelf" option is given. Any "--shelf" option
// replaces the environment's list entirely.
TEST(CommandLineTest, ShelfFoldersFromTheOptionsElseTheEnvironment) {
  struct Case {
    std::vector<std::string> args;
    const char* environment;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {{}, "", {}},
      {{}, "/a", {"/a"}},
      // Empty parts (a leading, trailing or doubled colon) name nothing.
      {{}, ":/a::b c/:", {"/a", "b c/"}},
      {{"--shelf", "/x", "--shelf=/y"}, "/a:/b", {"/x", "/y"}},
      // A folder given twice is searched once for each: what it holds is
      // still listed once.
      {{"--shelf", "/x", "--shelf", "/x"}, "", {"/x", "/x"}},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.action, Action::kRun);
    EXPECT_EQ(ShelfFolders(cl, c.environment), c.folders)
        << ::testing::PrintToString(c.args) << " " << c.environment;
  }
}

// "--version" wins even after other valid options. An empty value after "=" counts as missing.
// Giving the same drive twice is an error even when the letters differ only in case.
TEST(CommandLineTest, HelpVersionAndErrors) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    const char* error;
  };
  const Case cases[] = {
      {{"--help"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"--home", "/h", "--version"}, Action::kVersion, ""},
      {{"--bogus"}, Action::kError, "unknown option '--bogus'"},
      {{"-h"}, Action::kError, "unknown option '-h'"},
      {{"extra"}, Action::kError, "unexpected argument 'extra'"},
      {{"--home"}, Action::kError, "option '--home' needs a value"},
      {{"--printer="}, Action::kError, "option '--printer' needs a value"},
      {{"--help=1"}, Action::kError, "option '--help' takes no value"},
      {{"--drive", "A"}, Action::kError, "--drive wants L=PATH with a letter A-Z, not 'A'"},
      {{"--drive", "1=/x"}, Action::kError, "--drive wants L=PATH with a letter A-Z, not '1=/x'"},
      {{"--drive", "A="}, Action::kError, "--drive wants L=PATH with a letter A-Z, not 'A='"},
      {{"--drive", "a=/x", "--drive", "A=/y"}, Action::kError, "drive A: is given twice"},
      {{"--shelf"}, Action::kError, "option '--shelf' needs a value"},
      {{"--shelf="}, Action::kError, "option '--shelf' needs a value"},
      {{"--shelf", "/s", "list"}, Action::kError, "the command 'list' takes only --home before it"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cl.error, c.error) << ::testing::PrintToString(c.args);
  }
}

// Help goes to standard output with status 0. A bad option writes nothing to standard output and
// exits with status 2, with the error and the usage text on standard error.
TEST(CommandLineTest, ProgramExitStatusesAndStreams) {
  using testing::RunProgram;
  const auto help = RunProgram({QB_BINARY, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: quillbox", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("--drive L=PATH"), std::string::npos);
  EXPECT_NE(help.output.find("--shelf DIR"), std::string::npos);

  const auto version = RunProgram({QB_BINARY, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "QuillBox 7.00\n");

  const auto bad = RunProgram({QB_BINARY, "--bogus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "");
  EXPECT_EQ(bad.errors, "quillbox: unknown option '--bogus'\n" + UsageText());

  // Without a terminal the program says so instead of drawing into a file.
  const auto noTty = RunProgram({QB_BINARY});
  EXPECT_EQ(noTty.status, 1);
  EXPECT_EQ(noTty.errors, "quillbox: standard input and output must be a terminal\n");
}

}  // namespace
}  // namespace qb
