// The command line of the shell commands: help for the program and for each
// command, and for a wrong option or a missing argument one line on
// standard error and exit status 2, with nothing written into the home.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

TEST_F(ShellTest, HelpListsTheCommandsAndEachOnesOptions) {
  const auto help = Quill({"--help"});
  EXPECT_EQ(help.status, 0);
  // Each of these commands must have a usage line of the form "quillbox [--home DIR] add" in the
  // program's help.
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
      {"dupes", {"--catalog", "--min-size", "--disks"}},
      {"match", {"--catalog", "--missing"}},
  };
  for (const Case& c : cases) {
    const auto run = Quill({c.command, "--help"});
    EXPECT_EQ(run.status, 0) << c.command;
    // rfind with position 0 matches only at the start, so the command's help must begin with its
    // usage line, not merely contain it.
    EXPECT_EQ(run.output.rfind("Usage: quillbox [--home DIR] " + c.command, 0), 0u) << run.output;
    // Options are looked for with two leading blanks, the indent of an option line, so a mention
    // in running text does not count.
    for (const std::string& option : c.options)
      EXPECT_NE(run.output.find("  " + option), std::string::npos) << c.command << " " << option;
  }
}

TEST_F(ShellTest, AWrongOptionOrAMissingArgumentIsOneLineAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The cases cover a missing argument, an unknown option, a value given to a flag, an empty or
  // extra argument, options that exclude each other, a number out of range, and a catalog name not
  // in 8.3 form. "--min-size=12K" shows that a value joined by '=' is checked like a separate one.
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
      {{"export"}, "quillbox export: missing --format csv|json|html|dat|dfxml"},
      {{"export", "--format", "xml"},
       "quillbox export: --format wants csv, json, html, dat or dfxml, not 'xml'"},
      {{"export", "--format", "dat", "--full"},
       "quillbox export: --full goes with csv, json or html only"},
      {{"dupes", "--min-size", "-5"},
       "quillbox dupes: --min-size wants a number of bytes, not '-5'"},
      {{"dupes", "--min-size=12K"},
       "quillbox dupes: --min-size wants a number of bytes, not '12K'"},
      {{"dupes", "--disks", "--min-size", "10"},
       "quillbox dupes: --min-size does not go with --disks"},
      {{"dupes", "ONE"}, "quillbox dupes: unexpected argument 'ONE'"},
      {{"match"}, "quillbox match: no DAT file given"},
      {{"repair"}, "quillbox repair: missing NEWNAME"},
  };
  // For every case, standard error is exactly the one message and a newline, standard output stays
  // empty, and the status is 2.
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

// A catalog never takes the name of another file the program keeps in its
// home: it would be read or written as that file.
TEST_F(ShellTest, NoCatalogTakesTheNameOfAnotherFileTheProgramKeeps) {
  const std::string image = MakeImage("work.img", "WORK", {{"A.TXT", "a"}});
  ASSERT_EQ(Quill({"add", "--quiet", image}).status, 0);
  // A settings file and a report are added, so the home holds the kinds of file the program keeps
  // beside its catalog.
  temp.Write("home/quillbox.cfg", "\"EMPTY.QX7\"\r\n");
  temp.Write("home/QUILLBOX.RPT", "a report\r\n");
  // This records the name and bytes of each home file. It is compared with the same record at the
  // end, to show that no refusal wrote, created or removed anything.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(home))
    files[entry.path().filename()] = ReadWhole(entry.path());
  struct Case {
    std::string given;  // as --catalog or NEWNAME
    std::string why;
  };
  // The names cover the report, the settings file in any letter case, the ".Dnn" names of damaged
  // catalogs kept aside with any number, the rebuild's scratch name and an index name.
  const std::vector<Case> cases = {
      {"QUILLBOX.RPT", "it is QuillBox's report file."},
      {"quillbox.cfg", "it is QuillBox's settings file."},
      {"Quillbox.Cfg", "it is QuillBox's settings file."},
      {"EMPTY.D01", "it is the name of a damaged database kept aside."},
      {"OLD.D99", "it is the name of a damaged database kept aside."},
      {"&&TEMP", "it is the scratch file of a rebuild."},
      {"EMPTY.QXI", "it is the name of a database's index."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // The refusal gives the name as the program would use it: upper-cased, with ".QX7" added when
    // there is no extension. "&&TEMP" becomes "&&TEMP.QX7", and "Quillbox.Cfg" becomes
    // "QUILLBOX.CFG".
    std::string name = UpperCased(c.given);
    if (name.find('.') == std::string::npos) name += ".QX7";
    const std::string refused = "Cannot use the name " + name + " for a database: " + c.why + "\n";
    // Each name goes through add, list and export, and each must give the same refusal after its
    // own command prefix.
    for (const std::string command : {"add", "list", "export"}) {
      std::vector<std::string> args = {command, "--catalog", c.given};
      // add also gets an image and export gets a format, so the catalog name is the only thing
      // left to refuse.
      if (command == "add") args.push_back(image);
      if (command == "export") args.insert(args.end(), {"--format", "csv"});
      const auto run = Quill(args);
      EXPECT_EQ(run.status, 2) << command;
      EXPECT_EQ(run.errors, "quillbox " + command + ": " + refused);
    }
    // repair takes the name as NEWNAME rather than through --catalog, and must refuse it the same
    // way.
    const auto repair = Quill({"repair", c.given});
    EXPECT_EQ(repair.status, 2);
    EXPECT_EQ(repair.errors, "quillbox repair: " + refused);
  }
  std::map<std::string, std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(home))
    after[entry.path().filename()] = ReadWhole(entry.path());
  EXPECT_EQ(after, files);
}

}  // namespace
}  // namespace qb::shelltest
