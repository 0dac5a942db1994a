#include "scan/add_edit_comment.h"

#include <gtest/gtest.h>

#include "catalog/catalog_test_support.h"
#include "command/command_io.h"
#include "maintenance_fixture.h"

namespace qb {
namespace {

using test::MaintenanceTest;

// ALPHA's first and third files have comments, its second has none; EMPTY
// has no files.
class CommentTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MakeCatalog({{"ALPHA", 100, {{"A.TXT", "first"}, {"B.TXT", ""}, {"C.TXT", "third one"}}},
                 {"EMPTY", 360, {}},
                 {"GAMMA", 12, {{"G.TXT", ""}}}});
  }
  // The file list's line of file k, without the blanks around it.
  std::string FileLineShown(int k) const { return Text(3 + k, 38, 53); }
  // The cells that the file list covers.
  std::vector<std::string> CoveredArea() const {
    std::vector<std::string> rows;
    for (int r = 3; r <= 19; ++r) rows.push_back(Text(r, 32, 57));
    return rows;
  }
};

TEST_F(CommentTest, ListsDisksThenFilesAndPutsTheScreenBackOnEsc) {
  PaintBackground(session, 1, 1, 25, 80);
  std::vector<std::string> before;
  term.Then([&] {
    EXPECT_EQ(Text(3, 2, 32), "╒[ Disk Names    Free  Files]═╕");
    EXPECT_EQ(Text(4, 3, 30), " ALPHA       │  100K │ 3    ");
    EXPECT_EQ(Text(5, 3, 30), " EMPTY       │  360K │ 0    ");
    EXPECT_EQ(CursorRow(4), 4);
    before = CoveredArea();
  });
  term.Press(Extended(scan::kDown));
  term.Press(Extended(scan::kDown));
  term.Press(kKeyEnter);  // GAMMA
  term.Then([&] {
    EXPECT_EQ(Text(3, 36, 55), "╒[Filenames]═══════╕");
    EXPECT_EQ(FileLineShown(1), "G.TXT           ");
    EXPECT_NE(CoveredArea(), before);
  });
  term.Press(kKeyEsc);
  term.Then([&] {
    EXPECT_EQ(CoveredArea(), before);
    EXPECT_EQ(CursorRow(4), 6);  // still on GAMMA
  });
  term.Press(kKeyEnter);  // GAMMA again
  term.Then([&] { EXPECT_EQ(CursorRow(38), 4); });
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  const std::string bytes = CatalogBytes();
  AddEditComment(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
  EXPECT_EQ(CatalogBytes(), bytes);
}

TEST_F(CommentTest, FileListMarksCommentsAndShowsTheOldText) {
  term.Press(kKeyEnter);  // ALPHA
  term.Then([&] {
    EXPECT_EQ(FileLineShown(1), "A.TXT        <C>");
    EXPECT_EQ(FileLineShown(2), "B.TXT           ");
    EXPECT_EQ(FileLineShown(3), "C.TXT        <C>");
  });
  term.Press(Extended(scan::kDown));
  term.Press(Extended(scan::kDown));
  term.Press(kKeyEnter);  // C.TXT
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Edit Comment:third one");
    // The old text stands at the start of the 63-character field.
    EXPECT_EQ(Text(24, 16, 25), "third one░");
    EXPECT_EQ(Text(24, 78, 78), "░");
  });
  term.Press(kKeyEsc);
  term.Press(Extended(scan::kUp));
  term.Press(kKeyEnter);  // B.TXT
  term.Then([&] { EXPECT_EQ(DialogText(), " Enter Comment:"); });
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  AddEditComment(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
}

// One comment edit on a file of ALPHA: what is typed, and what the catalog
// file and the list show afterwards.
struct EditCase {
  const char* name;
  int file;               // 1 (A.TXT, "first") or 2 (B.TXT, no comment)
  std::vector<Key> keys;  // typed into the comment field
  const char* comment;    // the file's comment afterwards ("" for none)
  long long growth;       // bytes the catalog file grows by
  std::int32_t dead;      // added to deadCommentBytes
  int cursorAfter;        // the file cursor when the list comes back
};

std::vector<Key> Keys(std::initializer_list<Key> special, const std::string& text) {
  std::vector<Key> keys(special);
  for (char c : text) keys.push_back(Key{static_cast<std::uint8_t>(c), 0});
  return keys;
}

class CommentEdit : public CommentTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(CommentEdit, StoresInPlaceOrAppends) {
  const EditCase& c = GetParam();
  term.Press(kKeyEnter);  // ALPHA
  for (int k = 1; k < c.file; ++k) term.Press(Extended(scan::kDown));
  term.Press(kKeyEnter);
  for (const Key& key : c.keys) term.Press(key);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 3 + c.cursorAfter);
    EXPECT_EQ(FileLineShown(c.file).substr(12), *c.comment ? " <C>" : "    ");
  });
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  const std::size_t size = CatalogBytes().size();
  const std::int32_t oldPos = EntriesOf(1)[static_cast<std::size_t>(c.file - 1)].commentPos;
  AddEditComment(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(static_cast<long long>(CatalogBytes().size()) - static_cast<long long>(size), c.growth);
  ASSERT_TRUE(session.catalog.Reload().ok());
  EXPECT_EQ(session.catalog.deadCommentBytes(), c.dead);
  const FileEntry entry = EntriesOf(1)[static_cast<std::size_t>(c.file - 1)];
  EXPECT_EQ(CommentOf(entry), c.comment);
  // Appended records move the entry's pointer; in-place ones keep it.
  if (c.growth == 0) {
    EXPECT_EQ(entry.commentPos, oldPos);
  } else {
    EXPECT_EQ(entry.commentPos, static_cast<std::int32_t>(size + 1));
  }
}

const Key kClear = Extended(scan::kCtrlEnd);
const Key kToEnd = Extended(scan::kEnd);

INSTANTIATE_TEST_SUITE_P(
    Cases, CommentEdit,
    ::testing::Values(EditCase{"SameTextInPlace", 1, Keys({}, "\r"), "first", 0, 0, 2},
                      EditCase{"ShorterInPlace", 1, Keys({kClear}, "ab\r"), "ab", 0, 3, 2},
                      EditCase{"LongerAppended", 1, Keys({kToEnd}, " and more\r"), "first and more",
                               2 + 14, 9, 2},
                      EditCase{"NewAppended", 2, Keys({}, "new\r"), "new", 2 + 3, 0, 3},
                      EditCase{"EmptyFieldKeepsTheComment", 1, Keys({kClear}, "\r"), "first", 0, 0,
                               1},
                      EditCase{"EscKeepsTheComment", 1, Keys({kClear}, "\x1b"), "first", 0, 0, 1},
                      EditCase{"EmptyFieldAddsNone", 2, Keys({}, "\r"), "", 0, 0, 2}),
    [](const ::testing::TestParamInfo<EditCase>& testInfo) {
      return std::string(testInfo.param.name);
    });

TEST_F(CommentTest, AfterTheLastFileTheCursorIsOnePastTheList) {
  term.Press(kKeyEnter);  // ALPHA
  term.Press(Extended(scan::kEnd));
  term.Press(kKeyEnter);  // C.TXT, the last
  term.Press(kClear);
  term.Type("last\r");
  // The list shows one past its end on its last item.
  term.Then([&] { EXPECT_EQ(CursorRow(38), 6); });
  term.Press(kKeyEnter);
  term.Then([&] { EXPECT_EQ(DialogText(), " Edit Comment:last"); });
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  AddEditComment(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(CommentOf(EntriesOf(1)[2]), "last");
}

TEST_F(CommentTest, DiskWithoutFilesIsRefusedAndTheListComesBack) {
  term.Press(Extended(scan::kDown));
  term.Press(kKeyEnter);  // EMPTY
  term.Then([&] {
    EXPECT_EQ(DialogText(),
              " The disk you selected has no files.  Press Return (or Esc) to continue.");
    EXPECT_EQ(term.bells(), 1);
  });
  term.Press(kKeyEsc);
  term.Then([&] { EXPECT_EQ(CursorRow(4), 5); });
  term.Press(kKeyEsc);
  AddEditComment(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
}

TEST_F(CommentTest, FailedWriteEndsTheCommandAndSaysWhy) {
  const std::string bytes = CatalogBytes();
  term.Press(kKeyEnter);
  term.Press(Extended(scan::kDown));
  term.Press(kKeyEnter);  // B.TXT: the comment must be appended
  term.Type("does not fit\r");
  {
    test::FileSizeLimit limit(bytes.size());
    ASSERT_TRUE(limit.active());
    AddEditComment(session);
  }
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_NE(session.messageLine, "");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), bytes);
}

}  // namespace
}  // namespace qb
