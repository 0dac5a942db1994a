// build/quillbox in a real terminal (tmux) with a shelf of diskette images
// made by mkfs.fat and mtools: the shelf named by --shelf or QUILLBOX_SHELF
// fills the data drive at the disk prompts, and a prompt shows and takes
// keys while a large shelf is still being indexed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fat_test_support.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace qb {
namespace {

using fattest::Quote;
using testing::TmuxSession;

constexpr const char* kAnyDisk =
    " Place a disk in Drive A:; press Return when ready or Esc to quit.";

class ShelfTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // The program with drive A: the user's own (empty) and T: a target folder;
  // environment is put before it ("QUILLBOX_SHELF=...").
  std::vector<std::string> Program(const std::string& environment,
                                   const std::vector<std::string>& options) {
    std::string line = "export LANG=C.UTF-8 TERM=xterm-256color; " + environment + " " +
                       Quote(QB_BINARY) + " --home " + Quote(home) + " --drive " +
                       Quote("A=" + temp / "own") + " --drive " + Quote("T=" + target);
    for (const std::string& option : options) line += " " + Quote(option);
    return {"sh", "-c", line + "; exec sleep 120"};
  }
  // A 360K image labelled label holding name ("file of LABEL").
  void Image(const std::string& path, const std::string& label, const std::string& name) {
    const std::string source = temp.Write("src/" + name, "file of " + label);
    ASSERT_EQ(fattest::Sh("set -e; mkfs.fat -C -n " + label + " " + Quote(path) +
                          " 360 >/dev/null; mcopy -i " + Quote(path) + " " + Quote(source) +
                          " ::" + name),
              0);
  }
  // Esc at a disk prompt, and the main screen back: a key sent with the
  // Esc would make Alt of it.
  static bool LeavePrompt(TmuxSession& tmux) {
    tmux.SendKeys({"Escape"});
    return tmux.WaitFor(
        [](const std::string& screen) { return screen.find("Place a disk") == std::string::npos; },
        5000);
  }
  static bool Shows(TmuxSession& tmux, const std::string& text) {
    return tmux.Capture().find(text) != std::string::npos;
  }

  TempFolder temp;
  std::string home = temp.MakeFolder("home");
  std::string target = temp.MakeFolder("target");
  std::string shelf = temp.MakeFolder("shelf");
};

TEST_F(ShelfTmuxTest, TheShelfOfTheOptionOrTheEnvironmentFillsTheDrive) {
  Image(shelf + "/a.img", "ONE", "ONE.TXT");
  temp.MakeFolder("shelf/b");
  Image(shelf + "/b/c.img", "TWO", "TWO.TXT");
  Image(temp / "three.img", "THREE", "THREE.TXT");
  ASSERT_EQ(fattest::Sh("gzip -c " + Quote(temp / "three.img") + " > " + Quote(shelf + "/d.gz")),
            0);
  struct Case {
    const char* name;
    std::string environment;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"option", "QUILLBOX_SHELF=" + Quote(temp / "nowhere"), {"--shelf", shelf}},
      {"environment", "QUILLBOX_SHELF=" + Quote(temp / "nowhere:" + shelf), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::filesystem::remove(target + "/TWO.TXT");
    TmuxSession tmux(80, 25, Program(c.environment, c.options));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
    // Add/Update: Return at each prompt catalogues the shelf in path order.
    tmux.SendKeys({"u", "a"});
    for (const char* disk : {"ONE", "TWO", "THREE"}) {
      ASSERT_TRUE(tmux.WaitForText("(found on the shelf)")) << tmux.Capture();
      tmux.SendKeys({"Enter"});
      ASSERT_TRUE(tmux.WaitForText(std::string("Disk ") + disk + " added to database O.K."))
          << tmux.Capture();
    }
    ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
      return screen.find(kAnyDisk) != std::string::npos &&
             screen.find("(found on the shelf)") == std::string::npos;
    })) << tmux.Capture();
    ASSERT_TRUE(LeavePrompt(tmux)) << tmux.Capture();
    // Restore of TWO.TXT: the path, the mark, Y, then Return at the prompt.
    tmux.SendKeys({"a", "r"});
    ASSERT_TRUE(tmux.WaitForText("restore to")) << tmux.Capture();
    tmux.SendText("T:");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("Select/Deselect")) << tmux.Capture();
    tmux.SendKeys({"End", "Space", "Enter"});
    ASSERT_TRUE(tmux.WaitForText("(Y/N)?")) << tmux.Capture();
    tmux.SendKeys({"y", "Enter"});
    ASSERT_TRUE(tmux.WaitForText("(found on the shelf)")) << tmux.Capture();
    EXPECT_TRUE(Shows(tmux, " Place disk TWO in Drive A:")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("1 files restored to path 'T:'.")) << tmux.Capture();
    EXPECT_EQ(ReadAll(target + "/TWO.TXT"), "file of TWO");
    tmux.SendKeys({"a", "e"});
    EXPECT_TRUE(tmux.WaitForText("Thank you for using QuillBox.")) << tmux.Capture();
  }
}

TEST_F(ShelfTmuxTest, ThePromptShowsAndTakesKeysWhileALargeShelfIsIndexed) {
  // Three hundred compressed images: each is decoded in a child process
  // of its own, so the index takes seconds.
  Image(temp / "copy.img", "COPY", "COPY.TXT");
  ASSERT_EQ(fattest::Sh("set -e; gzip -c " + Quote(temp / "copy.img") + " > " +
                        Quote(temp / "copy.gz") + "; cd " + Quote(shelf) +
                        "; for n in $(seq 100 399); do cp ../copy.gz c$n.gz; done"),
            0);
  TmuxSession tmux(80, 25, Program("", {"--shelf", shelf}));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
  tmux.SendKeys({"u", "a"});
  ASSERT_TRUE(tmux.WaitForText(kAnyDisk)) << tmux.Capture();
  // The prompt is there before the shelf is searched, and Esc ends it.
  const std::string first = tmux.Capture();
  EXPECT_EQ(first.find("(found on the shelf)"), std::string::npos) << first;
  ASSERT_TRUE(LeavePrompt(tmux)) << tmux.Capture();
  // The index goes on beside the next prompt, which then offers the first
  // diskette of the shelf.
  tmux.SendKeys({"u", "a"});
  ASSERT_TRUE(tmux.WaitForText(kAnyDisk)) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitForText("(found on the shelf)", 60000)) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitForText("Disk COPY added to database O.K.")) << tmux.Capture();
  ASSERT_TRUE(LeavePrompt(tmux)) << tmux.Capture();
  tmux.SendKeys({"a", "e"});
  EXPECT_TRUE(tmux.WaitForText("Thank you for using QuillBox.")) << tmux.Capture();
}

TEST_F(ShelfTmuxTest, UnlabelledDisketteNamedByAddIsTakenFromTheShelfWhichSaysWhichFile) {
  // Two unlabelled images, catalogued by add --label-from-name in one run.
  const std::string one = shelf + "/OLD-COLLECTION-1.img";
  const std::string two = shelf + "/OLD-COLLECTION-2.img";
  for (const auto& [path, name] : {std::pair{one, "ONE.TXT"}, std::pair{two, "TWO.TXT"}}) {
    const std::string source = temp.Write(std::string("src/") + name, std::string("file ") + name);
    ASSERT_EQ(fattest::Sh("set -e; mkfs.fat -C " + Quote(path) + " 360 >/dev/null; mcopy -i " +
                          Quote(path) + " " + Quote(source) + " ::" + name),
              0);
  }
  const testing::RunResult add =
      testing::RunProgram({QB_BINARY, "--home", home, "add", "--label-from-name", one, two});
  ASSERT_EQ(add.status, 0) << add.errors;
  TmuxSession tmux(80, 25, Program("", {"--shelf", shelf}));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
  // Restore TWO.TXT, the last file of the list.
  tmux.SendKeys({"a", "r"});
  ASSERT_TRUE(tmux.WaitForText("restore to")) << tmux.Capture();
  tmux.SendText("T:");
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("Select/Deselect")) << tmux.Capture();
  tmux.SendKeys({"C-End", "Space", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("(Y/N)?")) << tmux.Capture();
  tmux.SendKeys({"y", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("(found on the shelf)")) << tmux.Capture();
  const std::vector<std::string> rows = tmux.CaptureLines();
  EXPECT_EQ(rows.at(23).rfind("\u2502 Place disk OLD-COLLEC2 in Drive A:", 0), 0u)
      << tmux.Capture();
  // The row above the dialog box names the file put in.
  EXPECT_NE(rows.at(20).find("From the shelf: " + two), std::string::npos) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("1 files restored to path 'T:'.")) << tmux.Capture();
  EXPECT_EQ(ReadAll(target + "/TWO.TXT"), "file TWO.TXT");
  EXPECT_EQ(fattest::MtoolsLabel(two), "");
  EXPECT_EQ(tmux.Capture().find("From the shelf"), std::string::npos) << tmux.Capture();
  tmux.SendKeys({"a", "e"});
  EXPECT_TRUE(tmux.WaitForText("Thank you for using QuillBox.")) << tmux.Capture();
}

}  // namespace
}  // namespace qb
