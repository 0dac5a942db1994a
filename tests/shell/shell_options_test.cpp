// The command line of the shell commands: help for the program and for each
// command, and for a wrong option or a missing argument one line on
// standard error and exit status 2, with nothing written into the home.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

TEST_F(ShellTest, HelpListsTheCommandsAndEachOnesOptions) {
  const auto help = Quill({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"add", "find", "list", "report", "export", "repair"})
    EXPECT_NE(help.output.find("quillbox [--home DIR] " + std::string(command)), std::string::npos)
        << command;
  struct Case {
    std::string command;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"add", {"--catalog", "--archives", "--label-from-name", "--replace", "--quiet"}},
      {"find", {"--catalog", "--disk", "--comment"}},
      {"list", {"--catalog"}},
      {"report", {"--catalog", "--type", "--lines", "--output"}},
      {"export", {"--catalog", "--format", "--output"}},
      {"repair", {"--catalog"}},
  };
  for (const Case& c : cases) {
    const auto run = Quill({c.command, "--help"});
    EXPECT_EQ(run.status, 0) << c.command;
    EXPECT_EQ(run.output.rfind("Usage: quillbox [--home DIR] " + c.command, 0), 0u) << run.output;
    for (const std::string& option : c.options)
      EXPECT_NE(run.output.find("  " + option), std::string::npos) << c.command << " " << option;
  }
}

TEST_F(ShellTest, AWrongOptionOrAMissingArgumentIsOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"add"}, "quillbox add: missing PATH"},
      {{"add", "--bogus", "x.img"}, "quillbox add: unknown option '--bogus'"},
      {{"add", "--quiet=yes", "x.img"}, "quillbox add: option '--quiet' takes no value"},
      {{"find"}, "quillbox find: missing TEXT"},
      {{"find", ""}, "quillbox find: TEXT is empty"},
      {{"find", "a", "b"}, "quillbox find: give one TEXT"},
      {{"find", "--disk", "--comment", "a"}, "quillbox find: give --disk or --comment, not both"},
      {{"find", "--catalog"}, "quillbox find: option '--catalog' needs a value"},
      {{"list", "extra"}, "quillbox list: unexpected argument 'extra'"},
      {{"list", "--catalog", "A*B"},
       "quillbox list: Cannot use the name A*B.QX7 for a database: not a plain 8.3 file name."},
      {{"report", "--type", "9"}, "quillbox report: --type wants a number from 1 to 5"},
      {{"report", "--lines", "7"}, "quillbox report: --lines wants a page length from 8 to 999"},
      {{"export"}, "quillbox export: missing --format csv|json|html"},
      {{"export", "--format", "xml"},
       "quillbox export: --format wants csv, json or html, not 'xml'"},
      {{"repair"}, "quillbox repair: missing NEWNAME"},
  };
  for (const Case& c : cases) {
    const auto run = Quill(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, c.error + "\n");
    EXPECT_EQ(run.output, "");
  }
  // No catalog was made for any of them.
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

}  // namespace
}  // namespace qb::shelltest
