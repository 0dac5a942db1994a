// hash fills the hashes of disks added without them, reading each again
// from where it was read; verify holds each diskette against the index and
// names what changed, what is gone and what it cannot tell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell_test_support.h"
#include "support/image_tools.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using test::ToolFiles;
using test::ToolOutput;

std::string Sha1Of(const std::string& file) {
  const std::string out = ToolOutput("sha1sum " + Quote(file));
  return out.substr(0, 40);
}

class ShellVerifyTest : public ShellTest {
 protected:
  // One query of the index beside EMPTY.QX7, fields separated by blanks.
  std::string Indexed(const std::string& query) const {
    return ToolOutput("sqlite3 -readonly -separator ' ' " + Quote(home + "/EMPTY.QXI") + " " +
                      Quote(query));
  }
  // Changes the byte at offset of path in the image (to its complement).
  static void FlipByte(const std::string& image, const std::string& path, std::uint64_t offset) {
    std::istringstream run(ToolFiles(image).at(path).runs.at(0));
    std::uint64_t fileOffset = 0, imageOffset = 0;
    run >> fileOffset >> imageOffset;
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(imageOffset + offset));
    char byte = 0;
    file.get(byte);
    file.seekp(static_cast<std::streamoff>(imageOffset + offset));
    file.put(static_cast<char>(~byte));
  }
};

TEST_F(ShellVerifyTest, HashFillsWhatAddWithoutHashesLeftOut) {
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", "alpha"}});
  const std::string bravo = MakeImage("bravo.img", "BRAVO", {{"B.TXT", "bravo"}});
  const std::string moved = MakeImage("moved.img", "MOVED", {{"M.TXT", "moved"}});
  ASSERT_EQ(Quill({"add", "--quiet", "--no-hash", alpha, bravo, moved}).status, 0);
  ASSERT_EQ(Indexed("SELECT count(*) FROM disks WHERE hashed = 0"), "3\n");
  // MOVED's list is not the catalog's any more.
  ASSERT_EQ(
      fattest::Sh("mcopy -i " + Quote(moved) + " " + Quote(temp.Write("n", "n")) + " ::NEW.TXT"),
      0);

  testing::RunResult run = Quill({"hash", "alpha", "MOVED"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ALPHA: hashed from " + alpha + "\n1 hashed, 1 not hashed\n");
  EXPECT_EQ(run.errors, "MOVED: the diskette at " + moved +
                            " no longer holds the catalog's list; nothing changed (add --replace "
                            "reads it again)\n");
  EXPECT_EQ(Indexed("SELECT name, hashed, image_sha1 FROM disks ORDER BY name"),
            "ALPHA 1 " + Sha1Of(alpha) + "\nBRAVO 0 \nMOVED 0 \n");
  EXPECT_EQ(Indexed("SELECT path, sha1 FROM entries WHERE sha1 IS NOT NULL"),
            "\\A.TXT be76331b95dfc399cd776d2fc68021e0db03cc4f\n");  // "alpha"

  // Every disk: ALPHA has its hashes already, BRAVO gets them.
  run = Quill({"hash", "ALPHA", "BRAVO"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "BRAVO: hashed from " + bravo + "\n2 hashed, 0 not hashed\n");
  EXPECT_EQ(Indexed("SELECT hashed, image_sha1 FROM disks WHERE name = 'BRAVO'"),
            "1 " + Sha1Of(bravo) + "\n");

  run = Quill({"hash", "NOSUCH"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
}

TEST_F(ShellVerifyTest, AChangedARemovedAndAnUnchangedImage) {
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", std::string(900, 'a')}});
  const std::string bravo =
      MakeImage("bravo.img", "BRAVO", {{"B.TXT", std::string(900, 'b')}, {"SUB/KEEP.TXT", "keep"}});
  const std::string charlie = MakeImage("charlie.img", "CHARLIE", {{"C.TXT", "c"}});
  const std::string delta = MakeImage("delta.img", "DELTA", {{"D.TXT", "d"}});
  ASSERT_EQ(Quill({"add", "--quiet", alpha, bravo, charlie}).status, 0);
  ASSERT_EQ(Quill({"add", "--quiet", "--no-hash", delta}).status, 0);

  testing::RunResult run = Quill({"verify"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "DELTA\tnot hashed\tthe index holds no hashes of it\n");
  EXPECT_EQ(run.errors, "3 unchanged, 0 changed, 0 missing, 0 unreadable, 1 not hashed\n");

  FlipByte(bravo, "\\B.TXT", 450);
  std::filesystem::remove(charlie);
  run = Quill({"verify", "ALPHA", "BRAVO", "CHARLIE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "BRAVO\tchanged\tchanged \\B.TXT\nCHARLIE\tmissing\t" + charlie + "\n");
  EXPECT_EQ(run.errors, "1 unchanged, 1 changed, 1 missing, 0 unreadable, 0 not hashed\n");

  run = Quill({"verify", "ALPHA"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "1 unchanged, 0 changed, 0 missing, 0 unreadable, 0 not hashed\n");

  // A byte outside every file; a file added and one removed.
  FlipByte(alpha, "\\A.TXT", 1000);  // past the file's end, in its cluster's slack
  ASSERT_EQ(fattest::Sh("mdel -i " + Quote(bravo) + " ::SUB/KEEP.TXT && mcopy -i " + Quote(bravo) +
                        " " + Quote(temp.Write("n", "n")) + " ::NEW.TXT"),
            0);
  run = Quill({"verify", "ALPHA", "BRAVO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "ALPHA\tchanged\timage\n"
            "BRAVO\tchanged\tchanged \\B.TXT, removed \\SUB\\KEEP.TXT, added \\NEW.TXT\n");

  run = Quill({"verify", "NOSUCH"});
  EXPECT_EQ(run.status, 2);
}

// A diskette of another label at the recorded path is not the disk, even
// with the very same files: hash takes nothing from it and verify tells the
// disk missing from there.
TEST_F(ShellVerifyTest, AnotherDisketteAtThePathIsNotTheDisk) {
  const std::vector<std::pair<std::string, std::string>> files = {{"A.TXT", "same"}};
  const std::string alpha = MakeImage("alpha.img", "ALPHA", files);
  const std::string bravo = MakeImage("bravo.img", "BRAVO", files);
  ASSERT_EQ(Quill({"add", "--quiet", alpha}).status, 0);
  ASSERT_EQ(Quill({"add", "--quiet", "--no-hash", bravo}).status, 0);
  for (const std::string& image : {alpha, bravo}) {
    std::filesystem::rename(MakeImage("stranger.img", "STRANGER", files), image);
  }

  testing::RunResult run = Quill({"hash", "BRAVO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "0 hashed, 1 not hashed\n");
  EXPECT_EQ(run.errors, "BRAVO: the diskette at " + bravo + " is STRANGER\n");
  EXPECT_EQ(Indexed("SELECT name, hashed FROM disks ORDER BY name"), "ALPHA 1\nBRAVO 0\n");

  run = Quill({"verify", "ALPHA"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ALPHA\tmissing\tthe diskette at " + alpha + " is STRANGER\n");
  EXPECT_EQ(run.errors, "0 unchanged, 0 changed, 1 missing, 0 unreadable, 0 not hashed\n");
}

// Both look on the shelf when the recorded path is gone or holds another
// diskette; a diskette still at its recorded path is the one verify checks,
// though the shelf holds an unchanged copy.
TEST_F(ShellVerifyTest, HashAndVerifyLookOnTheShelfWhenTheRecordedPathFails) {
  namespace fs = std::filesystem;
  const std::vector<std::pair<std::string, std::string>> files = {{"A.TXT", std::string(900, 'a')}};
  const std::string alpha = MakeImage("alpha.img", "ALPHA", files);
  const std::string bravo = MakeImage("bravo.img", "BRAVO", files);
  const std::string charlie = MakeImage("charlie.img", "CHARLIE", files);
  ASSERT_EQ(Quill({"add", "--quiet", alpha, charlie}).status, 0);
  ASSERT_EQ(Quill({"add", "--quiet", "--no-hash", bravo}).status, 0);
  const std::string shelf = temp / "shelf";
  fs::create_directories(shelf + "/deep");
  const std::string alphaCopy = shelf + "/alpha-copy.img";
  const std::string bravoCopy = shelf + "/deep/bravo-copy.img";
  fs::rename(alpha, alphaCopy);
  fs::rename(MakeImage("stranger.img", "STRANGER", files), alpha);
  fs::rename(bravo, bravoCopy);
  fs::copy_file(charlie, shelf + "/charlie-copy.img");
  FlipByte(charlie, "\\A.TXT", 10);

  testing::RunResult run = Quill({"hash", "BRAVO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("BRAVO: " + bravo + ": "), std::string::npos) << run.errors;
  run = Quill({"hash", "--shelf", shelf, "BRAVO"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output,
            "BRAVO: hashed from " + bravoCopy + " (found on the shelf)\n1 hashed, 0 not hashed\n");
  EXPECT_EQ(Indexed("SELECT hashed, image_sha1 FROM disks WHERE name = 'BRAVO'"),
            "1 " + Sha1Of(bravoCopy) + "\n");

  run = Quill({"verify", "ALPHA", "CHARLIE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ALPHA\tmissing\tthe diskette at " + alpha +
                            " is STRANGER\nCHARLIE\tchanged\tchanged \\A.TXT\n");
  run = Quill({"verify", "--shelf", shelf, "ALPHA", "CHARLIE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "CHARLIE\tchanged\tchanged \\A.TXT\n");
  EXPECT_EQ(run.errors, "1 unchanged, 1 changed, 0 missing, 0 unreadable, 0 not hashed\n");

  FlipByte(alphaCopy, "\\A.TXT", 10);
  run = Quill({"verify", "--shelf", shelf, "ALPHA"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ALPHA\tchanged\tchanged \\A.TXT\n");
  fs::remove(alphaCopy);
  run = Quill({"verify", "--shelf", shelf, "ALPHA"});
  EXPECT_EQ(run.output,
            "ALPHA\tmissing\tthe diskette at " + alpha + " is STRANGER; not on the shelf\n");
}

// The index is a file anyone may have written: a diskette's path in it that
// holds a line end and an escape sequence is shown as info shows it, each
// control code as its code page 437 glyph, and forges no result line.
TEST_F(ShellVerifyTest, PathsFromAHostileIndexForgeNoLine) {
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", "alpha"}});
  ASSERT_EQ(Quill({"add", "--quiet", alpha}).status, 0);
  ASSERT_EQ(fattest::Sh("sqlite3 " + Quote(home + "/EMPTY.QXI") + " " +
                        Quote("UPDATE entries SET path = '\\A' || char(10) || 'X' || char(27) || "
                              "'[2J.TXT' WHERE path = '\\A.TXT'")),
            0);
  const testing::RunResult run = Quill({"verify"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "ALPHA\tchanged\tremoved \\A\xe2\x97\x99X\xe2\x86\x90[2J.TXT, added \\A.TXT\n");
}

}  // namespace
}  // namespace qb::shelltest
