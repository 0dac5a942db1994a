// Images whose host paths hold a newline, an escape sequence, a byte that is
// no UTF-8, or that begin as a quoted name does: every message of the real
// program writes such a path in the one quoted form (as ls quotes names for
// the shell), which bash reads back as the path's very bytes, and no line is
// forged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell_test_support.h"
#include "support/image_tools.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using test::ToolOutput;

// A catalogued image: the file's name, and how a path and a name are shown.
struct NamedImage {
  std::string label;
  std::string file;       // its name in the temporary folder
  std::string shownPath;  // the whole path as every output writes it
  std::string shownFile;  // its name alone, as the DAT's rom names it
};

// Bytes no message may hold: control codes but for the line's own TAB and
// line end (and CR, which the CSV ends its rows with).
std::string ControlBytesIn(const std::string& text) {
  std::string found;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\n' && c != '\t' && c != '\r') || b == 0x7F)
      found += std::to_string(b) + " ";
  }
  return found;
}

class ShellPathsTest : public ShellTest {
 protected:
  void SetUp() override {
    const std::string t = temp.path();
    images = {
        {"NEWLINE", "new\nline.img", "'" + t + "/new'$'\\n''line.img'", "'new'$'\\n''line.img'"},
        {"ESCAPE", "\x1b[2J\x1b[31mred\x07.img",
         "'" + t + "/'$'\\033''[2J'$'\\033''[31mred'$'\\a''.img'",
         "$'\\033''[2J'$'\\033''[31mred'$'\\a''.img'"},
        {"BYTEFF", "caf\xff.img", "'" + t + "/caf'$'\\377''.img'", "'caf'$'\\377''.img'"},
        // A valid name: the path begins with "/" and is as it is; the name
        // alone begins as a quoted one would, so it is quoted.
        {"QUOTED", "'quoted.img", t + "/'quoted.img", "\\''quoted.img'"},
        {"PLAIN", "caf\xc3\xa9 plain.img", t + "/caf\xc3\xa9 plain.img", "caf\xc3\xa9 plain.img"},
    };
    std::vector<std::string> args = {"add", "--quiet"};
    for (const NamedImage& image : images) {
      args.push_back(MakeImage(image.file, image.label, {{"A.TXT", image.label}}));
      // A quoted form is what bash reads back as the very bytes.
      for (const auto& [shown, bytes] : {std::pair{image.shownPath, temp / image.file},
                                         std::pair{image.shownFile, image.file}}) {
        if (shown == bytes) continue;
        std::string back;
        ASSERT_EQ(fattest::Sh("bash -c " + Quote("printf %s " + shown), &back), 0) << shown;
        EXPECT_EQ(back, bytes) << shown;
      }
    }
    const testing::RunResult added = Quill(args);
    ASSERT_EQ(added.status, 0) << added.errors;
    ASSERT_EQ(added.errors, "");
  }

  std::vector<NamedImage> images;
};

TEST_F(ShellPathsTest, VerifyAndIndexForgeNoLine) {
  // Every image gone but one, whose path holds another diskette now.
  for (const NamedImage& image : images) std::filesystem::remove(temp / image.file);
  std::filesystem::rename(MakeImage("stranger.img", "STRANGER", {{"A.TXT", "NEWLINE"}}),
                          temp / images[0].file);

  const testing::RunResult verify = Quill({"verify"});
  EXPECT_EQ(verify.status, 1);
  std::string expected =
      "NEWLINE\tmissing\tthe diskette at " + images[0].shownPath + " is STRANGER\n";
  for (std::size_t k = 1; k < images.size(); ++k)
    expected += images[k].label + "\tmissing\t" + images[k].shownPath + "\n";
  EXPECT_EQ(verify.output, expected);
  EXPECT_EQ(verify.errors, "0 unchanged, 0 changed, 5 missing, 0 unreadable, 0 not hashed\n");

  const testing::RunResult all = Quill({"index"});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(all.output, "0 indexed, 5 not current\n");
  EXPECT_EQ(ControlBytesIn(all.errors), "");
  EXPECT_EQ(Lines(all.errors).size(), images.size()) << all.errors;
  const testing::RunResult index = Quill({"index", "NEWLINE", "BYTEFF"});
  EXPECT_EQ(index.errors, "NEWLINE: the diskette at " + images[0].shownPath +
                              " is STRANGER\nBYTEFF: " + images[2].shownPath +
                              ": No such file or directory\n");
}

// The line add prints for a disk named after its file, and the DAT file
// match cannot read.
TEST_F(ShellTest, AddAndMatchShowHostPathsQuoted) {
  const std::string folder = temp.MakeFolder("new\nline");
  const std::string shown = "'" + temp.path() + "/new'$'\\n''line";
  std::vector<std::string> args = {"add", "--label-from-name", "--quiet"};
  std::string summary;
  for (const std::string n : {"1", "2"}) {
    args.push_back(MakeImage("new\nline/IMAGE-NUMBER-00" + n + ".img", "", {}, true));
    summary += shown + "/IMAGE-NUMBER-00" + n + ".img': disk IMAGE-NU00" + n + " (IMAGE-NUMBER-00" +
               n + " shortened to its first 8 and last 3 characters)\n";
  }
  const testing::RunResult added = Quill(args);
  EXPECT_EQ(added.status, 0) << added.errors;
  EXPECT_EQ(added.output, summary + "2 added, 0 updated, 0 skipped\n");

  const testing::RunResult matched = Quill({"match", folder + "/\x1b[2Jno.dat"});
  EXPECT_EQ(matched.status, 2);
  EXPECT_EQ(matched.errors, "quillbox match: Unable to read the DAT file " + shown +
                                "/'$'\\033''[2Jno.dat' (No such file or directory).\n");
}

}  // namespace
}  // namespace qb::shelltest
