// A long list in a real terminal (tmux): View Data of 1000 disks, whose last
// disk lies 72 screenfuls away, reached with Ctrl+End and Ctrl+Home as the
// terminal sends them, and a disk found by its first letter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_format.h"
#include "support/catalog_fixture.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace qb {
namespace {

using testing::TmuxSession;

TEST(LongListTmuxTest, CtrlEndCtrlHomeAndALetterReachAnyDiskOfAThousand) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  // ALPHA000 ... ALPHA499, then BETA000 ... BETA499, each holding one file
  // of its number (A000.TXT, B499.TXT).
  TempFolder home;
  {
    std::vector<test::FixtureDisk> disks;
    for (const char* kind : {"ALPHA", "BETA"}) {
      for (int n = 0; n < 500; ++n) {
        char number[4];
        std::snprintf(number, sizeof number, "%03d", n);
        disks.push_back({FixedText(std::string(kind) + number, kDiskNameSize),
                         360,
                         {{std::string(1, kind[0]) + number + ".TXT", ""}}});
      }
    }
    Catalog catalog;
    ASSERT_TRUE(test::WriteCatalogFixture(catalog, home.path(), "EMPTY.QX7", disks).ok());
  }
  TmuxSession tmux(
      80, 25,
      {"sh", "-c", "export LANG=C.UTF-8 TERM=xterm-256color; \"$0\" --home \"$1\"; exec sleep 120",
       QB_BINARY, home.path()});
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("[Configuration Data]")) << tmux.Capture();
  tmux.SendKeys({"a", "v"});
  ASSERT_TRUE(tmux.WaitForText("ALPHA000")) << tmux.Capture();
  const auto shows = [&](const std::string& shown, const std::string& gone) {
    return tmux.WaitFor([&](const std::string& screen) {
      return screen.find(shown) != std::string::npos && screen.find(gone) == std::string::npos;
    });
  };
  tmux.SendKeys({"C-End"});
  EXPECT_TRUE(shows("BETA499", "ALPHA000")) << tmux.Capture();
  tmux.SendKeys({"C-Home"});
  EXPECT_TRUE(shows("ALPHA000", "BETA499")) << tmux.Capture();
  // "b" goes to BETA000, and Return opens its files.
  tmux.SendKeys({"b"});
  EXPECT_TRUE(shows("BETA000", "ALPHA000")) << tmux.Capture();
  tmux.SendKeys({"Enter"});
  EXPECT_TRUE(tmux.WaitForText("B000.TXT")) << tmux.Capture();
  tmux.SendKeys({"Escape"});
  tmux.SendKeys({"Escape"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& screen) {
    return screen.find("Disk Names") == std::string::npos;
  })) << tmux.Capture();
  tmux.SendKeys({"a", "e"});
  EXPECT_TRUE(tmux.WaitForText("Thank you for using QuillBox.")) << tmux.Capture();
}

}  // namespace
}  // namespace qb
