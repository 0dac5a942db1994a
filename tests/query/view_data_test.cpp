/*
 * Drives ViewData through a scripted terminal: keys queued with Press or Type, and checks queued
 * with term.Then between them, are used in order once ViewData(session) runs. Each check therefore
 * sees the screen at its point in the key sequence. The first test walks from the disk list to the
 * file list and the comment window, then back out; the second covers a catalog with no disks.
 */
#include "query/view_data.h"

#include <gtest/gtest.h>

#include "search_fixture.h"
#include "support/test_keys.h"

namespace qb {
namespace {

using test::QueryTest;

using namespace test::keys;

TEST_F(QueryTest, ViewDataBrowsesDisksFilesAndComments) {
  // A free size of -1 shows as "?K", while 1200 shows as "1200K".
  MakeCatalog({{"ALPHA", 1200, {{"A.TXT", "first file"}, {"B.TXT", ""}}},
               {"EMPTY", -1, {}},
               {"GAMMA", 3, {{"C.TXT", ""}}}});
  PaintPattern();
  term.Then([&] {
    EXPECT_EQ(Text(3, 2, 30), "╒[ Disk Names    Free  Files]");
    EXPECT_EQ(Text(4, 4, 26), "ALPHA       │ 1200K │ 2");
    EXPECT_EQ(Text(5, 4, 26), "EMPTY       │    ?K │ 0");
    EXPECT_EQ(Text(6, 4, 26), "GAMMA       │    3K │ 1");
    EXPECT_EQ(CursorRow(4), 4);
  });
  term.Press(kDown);
  term.Press(kKeyEnter);  // a disk without files does not open
  term.Then([&] { EXPECT_EQ(CursorRow(4), 5); });
  term.Press(kUp);
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(Text(3, 36, 47), "╒[Filenames]");
    EXPECT_EQ(Text(4, 38, 53), "A.TXT        <C>");
    EXPECT_EQ(Text(5, 38, 53), "B.TXT           ");
    EXPECT_EQ(CursorRow(38), 4);
  });
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 4);
    EXPECT_EQ(Text(21, 33, 43), "╒[Comment]═");
    EXPECT_EQ(Text(22, 35, 44), "first file");
  });
  term.Press(kDown);
  term.Press(kKeyEnter);  // no comment: nothing shown
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 5);
    // B.TXT has no comment, so A's comment window is taken down and the painted pattern shows at
    // row 22 again.
    EXPECT_EQ(Text(22, 33, 46), Pattern(14));
  });
  term.Press(kKeyEsc);
  term.Then([&] {
    EXPECT_EQ(CursorRow(4), 4);              // back on the disk that was open
    EXPECT_EQ(Text(4, 38, 42), Pattern(5));  // the file list put back what it covered
  });
  term.Press(kKeyEsc);
  // All queued keys are used here: the final Esc leaves ViewData with no key left over, no message
  // and no bell.
  ViewData(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(QueryTest, ViewDataOnAnEmptyCatalog) {
  MakeCatalog({});
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Database TEST.QX7 has no disks.  Press Return to continue.");
    EXPECT_EQ(term.bells(), 1);
  });
  term.Type("\r");
  ViewData(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
}

}  // namespace
}  // namespace qb
