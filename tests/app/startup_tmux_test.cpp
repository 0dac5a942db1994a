// build/quillbox in a real terminal (tmux) at start: a damaged EMPTY.QX7 is
// kept and made afresh with its notice on the screen, and a second program
// on the same catalog says that it only reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace qb {
namespace {

using testing::TmuxSession;

std::vector<std::string> Program(const std::string& home) {
  return {"sh", "-c",
          "export LANG=C.UTF-8 TERM=xterm-256color; \"$0\" --home \"$1\"; exec sleep 120",
          QB_BINARY, home};
}

class StartTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // The rows of the main screen's message box, joined.
  static std::string Box(TmuxSession& tmux) {
    const std::vector<std::string> lines = tmux.CaptureLines();
    std::string text;
    for (std::size_t row = 13; row < 18 && row < lines.size(); ++row) text += lines[row] + "\n";
    return text;
  }
  qb::TempFolder temp;
  std::string home = temp.MakeFolder("home");
};

TEST_F(StartTmuxTest, DamagedEmptyCatalogIsKeptAndTheUserIsTold) {
  temp.Write("home/EMPTY.QX7", "broken");
  TmuxSession tmux(80, 25, Program(home));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("created O.K.")) << tmux.Capture();
  const std::string box = Box(tmux);
  // Four lines: the box takes the free row above its usual place.
  EXPECT_NE(box.find("╒[Message]═"), std::string::npos) << box;
  EXPECT_NE(box.find("│ Database EMPTY.QX7 is damaged: it is  │"), std::string::npos) << box;
  EXPECT_NE(box.find("│ shorter than its header; kept as      │"), std::string::npos) << box;
  EXPECT_NE(box.find("│ EMPTY.D01. Database EMPTY.QX7         │"), std::string::npos) << box;
  EXPECT_NE(box.find("│ created O.K.                          │"), std::string::npos) << box;
  EXPECT_NE(tmux.Capture().find("Database: EMPTY.QX7"), std::string::npos);
  EXPECT_EQ(ReadAll(home + "/EMPTY.D01"), "broken");
  Catalog fresh;
  EXPECT_TRUE(fresh.Load(home, "EMPTY.QX7").ok());
  EXPECT_EQ(fresh.capacity(), 10);
  tmux.SendKeys({"Enter", "e"});
  EXPECT_TRUE(tmux.WaitForText("Thank you for using QuillBox.")) << tmux.Capture();
}

TEST_F(StartTmuxTest, SecondProgramOnTheCatalogSaysItOnlyReadsIt) {
  TmuxSession first(80, 25, Program(home));
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.WaitForText("created O.K.")) << first.Capture();
  TmuxSession second(80, 25, Program(home));
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(second.WaitForText("opened for reading")) << second.Capture();
  EXPECT_NE(Box(second).find("│ Database EMPTY.QX7 is in use by       │"), std::string::npos)
      << second.Capture();
  second.SendKeys({"u", "a"});
  ASSERT_TRUE(second.WaitForText("not changed.")) << second.Capture();
  EXPECT_NE(Box(second).find("│ another QuillBox; not changed.        │"), std::string::npos)
      << second.Capture();
  for (TmuxSession* tmux : {&first, &second}) {
    tmux->SendKeys({"Enter", "e"});
    EXPECT_TRUE(tmux->WaitForText("Thank you for using QuillBox.")) << tmux->Capture();
  }
}

}  // namespace
}  // namespace qb
