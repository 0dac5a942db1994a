// cmake --install puts the program, its manual page and its bash completion
// under the prefix, and the completion completes the commands and options.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using fattest::Sh;

// The install tree is the folder holding QB_BINARY, so the build that made the program under test
// is the one installed, and the prefix lies in the test's temporary folder.
TEST_F(ShellTest, InstallPutsTheProgramItsManualAndItsCompletionUnderThePrefix) {
  const std::string build = std::filesystem::path(QB_BINARY).parent_path().string();
  const std::string prefix = temp / "prefix";
  std::string said;
  // Standard error is folded into said, so cmake's own messages are printed when the install
  // fails.
  ASSERT_EQ(Sh("cmake --install " + Quote(build) + " --prefix " + Quote(prefix) + " 2>&1", &said),
            0)
      << said;
  const std::string manual = prefix + "/share/man/man1/quillbox.1";
  const std::string completion = prefix + "/share/bash-completion/completions/quillbox";
  std::string version;
  EXPECT_EQ(Sh(Quote(prefix + "/bin/quillbox") + " --version", &version), 0);
  EXPECT_EQ(version, "QuillBox 7.00\n");
  // The installed manual page must match the one in the source tree's doc folder byte for byte.
  EXPECT_EQ(ReadWhole(manual), ReadWhole(std::string(QB_SOURCE_DIR) + "/doc/quillbox.1"));
  // Every command has its place in the manual.
  for (const char* command : {".B add", ".B find", ".B list", ".B report", ".B export", ".B repair",
                              ".B dupes", ".B match"})
    EXPECT_NE(ReadWhole(manual).find(command), std::string::npos) << command;

  struct Case {
    std::string words;  // the command line so far, the last word being completed
    std::string offered;
  };
  // Two catalogs in the home, one named in upper case and one in lower case, and a DAT file in the
  // working folder give the completion real files to offer; both catalog names are expected back.
  temp.Write("home/WORK.QX7", "");
  temp.Write("home/games.qx7", "");
  temp.Write("games.dat", "");
  const std::vector<Case> cases = {
      {"quillbox re", "report repair"},
      {"quillbox --home " + home + " ex", "export"},
      {"quillbox export --fo", "--format"},
      {"quillbox export --format ''", "csv json html dat dfxml"},
      {"quillbox du", "dupes"},
      {"quillbox dupes --", "--catalog --min-size --disks --help"},
      {"quillbox match --m", "--missing"},
      {"quillbox match ga", "games.dat"},
      {"quillbox add --label", "--label-from-name"},
      {"quillbox find --catalog ''", ""},  // the default home holds no catalogs here
      {"quillbox --home " + home + " find --catalog ''", "WORK.QX7 games.qx7"},
      {"quillbox report --type ''", "1 2 3 4 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::string offered;
    // This imitates what bash sets before calling a completion function: COMP_WORDS holds the
    // words, COMP_CWORD points at the last one, and _quillbox fills COMPREPLY, printed here joined
    // by blanks. The words are pasted in unquoted, so a trailing '' becomes an empty last word;
    // for "export --format ''" all five formats are offered.
    const std::string script = "source " + Quote(completion) + "; COMP_WORDS=(" + c.words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quillbox; "
                               "printf '%s\\n' \"${COMPREPLY[*]}\"";
    // The working folder makes "ga" complete to games.dat. LC_ALL=C fixes the order of offers.
    // HOME points at a folder that does not exist, and XDG_DATA_HOME and QUILLBOX_HOME are
    // emptied, so the default home holds no catalogs.
    ASSERT_EQ(Sh("cd " + Quote(temp.path()) + " && LC_ALL=C HOME=" + Quote(temp / "nohome") +
                     " XDG_DATA_HOME= QUILLBOX_HOME= bash -c " + Quote(script),
                 &offered),
              0);
    EXPECT_EQ(offered, c.offered + "\n");
  }
}

// A name with a blank is one offer, not one per word.
TEST_F(ShellTest, CompletionOffersANameWithBlanksWhole) {
  temp.Write("my games.dat", "");
  // Writing a file inside "my disks" creates that folder, which is the offer expected after add
  // --each.
  temp.Write("my disks/A.IMG", "");
  struct Case {
    std::string words;
    std::string offered;  // each offer between bars
  };
  const std::vector<Case> cases = {
      {"quillbox match 'my ga'", "|my games.dat|"},
      {"quillbox add --each my", "|my disks|"},
      {"quillbox export --output 'my g'", "|my games.dat|"},
  };
  // The completion script is sourced from the source tree, so this test does not need the install
  // test to have run.
  const std::string completion = std::string(QB_SOURCE_DIR) + "/doc/quillbox.bash-completion";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::string offered;
    // Each COMPREPLY element is printed between bars. One whole offer gives "|my games.dat|",
    // while an offer split at the blank would give "|my|games.dat|".
    const std::string script = "source " + Quote(completion) + "; COMP_WORDS=(" + c.words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quillbox; "
                               "printf '|'; printf '%s|' \"${COMPREPLY[@]}\"";
    ASSERT_EQ(Sh("cd " + Quote(temp.path()) + " && LC_ALL=C bash -c " + Quote(script), &offered),
              0);
    EXPECT_EQ(offered, c.offered);
  }
}

}  // namespace
}  // namespace qb::shelltest
