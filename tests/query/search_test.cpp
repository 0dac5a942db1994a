#include "query/search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "catalog/catalog_format.h"
#include "command/browse_items.h"
#include "command/command_io.h"
#include "query/ssrch.h"
#include "search_fixture.h"
#include "support/test_keys.h"

namespace qb {
namespace {

using test::FixtureDisk;
using test::QueryTest;

using namespace test::keys;

TEST(SearchTextTest, SubstringMatchIgnoresCaseAndTreatsWildcardsAsText) {
  struct Case {
    const char* argument;
    const char* text;
    bool match;
  } cases[] = {
      {"COM", "COMMAND.COM", true},
      {"com", "acomp.exe", true},
      {"  COM ", "ACOMP.EXE", true},  // blanks around the argument do not count
      {"CO M", "CO M", true},         // blanks inside it do
      {"CO M", "COM", false},
      {"*.COM", "COMMAND.COM", false},
      {"*", "A*B", true},
      {"?", "WHAT?", true},
      {"COMMAND.COMX", "COMMAND.COM", false},
      {"X", "", false},
      {"   ", "ANY", false},
      {"\x84", "\x8E", false},  // only a to z change case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SSRCH(c.argument, c.text), c.match) << c.argument << " in " << c.text;
  }
}

// Long texts are looked at eight bytes at a time: every place, the first and
// the last included, must give what a plain upper-cased find gives.
TEST(SearchTextTest, LongTextsMatchAPlainFind) {
  const auto upper = [](std::string text) {
    for (char& ch : text) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
    }
    return text;
  };
  std::mt19937 random(11);
  const std::string alphabet = "ABab@`{[. \xE1\xC1";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text(random() % 70, ' ');
    for (char& ch : text) ch = alphabet[random() % alphabet.size()];
    std::string argument(1 + random() % 5, 'A');
    for (char& ch : argument) ch = alphabet[random() % alphabet.size()];
    const std::string wanted =
        upper(std::string(WithoutTrailingBlanks(std::string_view(argument).substr(
            std::min(argument.find_first_not_of(' '), argument.size())))));
    const bool expected = !wanted.empty() && upper(text).find(wanted) != std::string::npos;
    ASSERT_EQ(SSRCH(argument, text), expected) << "'" << argument << "' in '" << text << "'";
  }
}

// A list scanned whole must find what the rule finds name by name: never a
// find that runs from a name into its entry's comment position or into the
// next entry; the first matching entry, or all of them, in list order.
TEST(SearchTextTest, FirstNameInAListFollowsTheRuleNameByName) {
  auto list = [](std::initializer_list<std::pair<const char*, std::int32_t>> entries) {
    std::string bytes;
    for (const auto& [name, commentPos] : entries) bytes += EncodeFileEntry(name, commentPos);
    return bytes;
  };
  const std::int32_t kX = 'X';            // a comment position whose first byte is X
  const std::int32_t kZZZZ = 0x5A5A5A5A;  // four Z bytes
  const std::int32_t kLowerM = 'm';       // a lower-case m
  struct Case {
    const char* what;
    std::string list;
    const char* argument;
    int first;
  } cases[] = {
      {"second entry", list({{"README.TXT", 0}, {"COMMAND.COM", 0}}), "COM", 2},
      {"first of two", list({{"XCOM", 0}, {"COMY", 0}}), "com", 1},
      {"lower-case name", list({{"readme.txt", 0}}), "ME.T", 1},
      {"whole 12-character name", list({{"ABCDEFGH.TXT", 0}}), "ABCDEFGH.TXT", 1},
      {"longer than a name", list({{"ABCDEFGH.TXT", 0}}), "ABCDEFGH.TXTX", 0},
      {"into the comment position", list({{"ABCDEFGHIJKL", kX}}), "KLX", 0},
      {"into a lower-case position byte", list({{"XXXXXXXXXXCO", kLowerM}}), "COM", 0},
      {"through the position into the next name",
       list({{"AAAA", kZZZZ}, {"ZZZ.TXT", 0}, {"ZZZZ", 0}}), "ZZZZ", 3},
      {"blank inside", list({{"CO M", 0}}), "CO M", 1},
      {"blanks only", list({{"A B", 0}}), "   ", 0},
      {"empty list", "", "A", 0},
  };
  for (const Case& c : cases) {
    SearchFragment fragment(c.argument);
    EXPECT_EQ(fragment.FirstNameIn(c.list), c.first) << c.what;
  }

  // Random lists from few characters (lower case and blanks among them)
  // against SSRCH applied to each name.
  std::mt19937 random(7);
  const std::string alphabet = "ABab .Cz@";
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<std::string> names(1 + random() % 12);
    std::string bytes;
    for (std::string& name : names) {
      name.resize(1 + random() % 12);
      for (char& ch : name) ch = alphabet[random() % alphabet.size()];
      bytes += EncodeFileEntry(name, static_cast<std::int32_t>(random()));
    }
    std::string argument(1 + random() % 4, ' ');
    for (char& ch : argument) ch = alphabet[random() % alphabet.size()];
    std::vector<int> expected;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (SSRCH(argument, WithoutTrailingBlanks(FixedText(names[k], 12))))
        expected.push_back(static_cast<int>(k) + 1);
    }
    // Every match, then the first: one fragment serves list after list.
    SearchFragment fragment(argument);
    std::vector<int> numbers;
    fragment.NamesIn(bytes, numbers);
    ASSERT_EQ(numbers, expected) << "'" << argument << "' trial " << trial;
    ASSERT_EQ(fragment.FirstNameIn(bytes), expected.empty() ? 0 : expected.front())
        << "'" << argument << "' trial " << trial;
  }
}

TEST(BrowseItemsTest, DiskAndFileLines) {
  EXPECT_EQ(DiskLine(DiskRecord{"DISK1      ", 100, 12, " 360"}), "DISK1       \xB3  360K \xB3 12");
  EXPECT_EQ(DiskLine(DiskRecord{"X          ", 0, 0, "   ?"}), "X           \xB3    ?K \xB3 0");
  EXPECT_EQ(FileLine(FileEntry{"README.TXT  ", 0, 1}), "README.TXT      ");
  EXPECT_EQ(FileLine(FileEntry{"README.TXT  ", 500, 1}), "README.TXT   <C>");
  EXPECT_EQ(FileLine(FileEntry{"README.TXT  ", -1, 1}), "README.TXT      ");
}

TEST(BrowseItemsTest, CommentWindowPlace) {
  struct Case {
    int length, left, right;
  } cases[] = {
      {0, 39, 53},                 // at least 14 columns wide
      {5, 36, 50},                 // 36.5 rounds to the even 36
      {10, 34, 48}, {15, 32, 48},  // 31.5 rounds to 32
      {17, 30, 48},                // 30.5 rounds to 30
      {63, 8, 72},                 // the longest comment the editor takes
      {74, 2, 77},                 // the longest that fits the screen with frame and shadow
  };
  for (const Case& c : cases) {
    const CommentPlace place = CommentWindowPlace(c.length);
    EXPECT_EQ(place.left, c.left) << c.length;
    EXPECT_EQ(place.right, c.right) << c.length;
  }
}

class SearchTest : public QueryTest {
 protected:
  // Row 22 untouched by a comment window: the background pattern across.
  bool CommentRowErased() const { return Text(22, 1, 80) == Pattern(80); }
};

TEST_F(SearchTest, FilenameFragmentFindsEveryDiskWithAMatchingName) {
  MakeCatalog({{"DISK1", 120, {{"COMMAND.COM", ""}, {"README.TXT", ""}}},
               {"DISK2", 5, {{"AUTOEXEC.BAT", ""}}},
               {"DISK3", 0, {{"ACOMP.EXE", "compiler"}}},
               {"COMDISK", 10, {{"X.TXT", ""}}}});
  PaintPattern();
  term.Type("com\r");
  term.Then([&] {
    EXPECT_EQ(Text(16, 51, 74), "Search argument `COM'   ");
    EXPECT_EQ(Text(17, 51, 74), "was found on 2 disk(s). ");
    EXPECT_EQ(Text(3, 2, 30), "╒[ Disk Names    Free  Files]");
    EXPECT_EQ(Text(4, 4, 26), "DISK1       │  120K │ 2");
    EXPECT_EQ(Text(5, 4, 26), "DISK3       │    0K │ 1");
    EXPECT_EQ(Text(6, 4, 26), std::string(23, ' '));
    EXPECT_EQ(CursorRow(4), 4);
  });
  term.Press(kDown);
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(Text(16, 57, 75), "Enter or Space will");
    EXPECT_EQ(Text(17, 57, 72), "auto-select next");
    EXPECT_EQ(Text(18, 57, 70), "matching file.");
    EXPECT_EQ(Text(3, 36, 47), "╒[Filenames]");
    EXPECT_EQ(Text(4, 38, 53), "ACOMP.EXE    <C>");
    EXPECT_EQ(CursorRow(38), 4);
  });
  term.Press(kKeyEnter);  // the only match: back to it, the comment gone again
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 4);
    EXPECT_TRUE(CommentRowErased());
  });
  term.Press(kKeyEsc);
  term.Then([&] {
    // Back in the found list, on the disk that was open.
    EXPECT_EQ(Text(5, 4, 26), "DISK3       │    0K │ 1");
    EXPECT_EQ(CursorRow(4), 5);
  });
  term.Press(kKeyEsc);
  SearchFilename(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_TRUE(WasShown(16, 51, "Searching for text"));
  EXPECT_TRUE(WasShown(17, 51, "`COM'....."));
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(SearchTest, EnterStepsThroughTheMatchesOfOneDiskAndBackToTheFirst) {
  MakeCatalog({{"OTHER", 1, {{"NOTHING.TXT", ""}}},
               {"MANY",
                2,
                {{"A.TXT", ""},
                 {"COM1.COM", "first"},
                 {"B.TXT", "skip me"},
                 {"XCOM.EXE", ""},
                 {"C.DOC", ""},
                 {"COMP.ZIP", ""}}}});
  term.Type("COM\r");
  term.Then([&] { EXPECT_EQ(Text(4, 4, 26), "MANY        │    2K │ 6"); });
  term.Press(kKeyEnter);
  term.Then([&] { EXPECT_EQ(CursorRow(38), 5); });  // opens on the first match, file 2
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 7);  // XCOM.EXE
    EXPECT_EQ(Text(21, 35, 45), "╒[Comment]═");
    EXPECT_EQ(Text(22, 37, 41), "first");
  });
  term.Press(kKeySpace);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 9);  // COMP.ZIP
    EXPECT_TRUE(CommentRowErased());
  });
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 5);  // after the last match, the first again
    EXPECT_TRUE(CommentRowErased());
  });
  // A file that does not match is never stepped to, but shows its comment
  // when chosen, and the cursor goes on to the next match.
  term.Press(kDown);
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 7);
    EXPECT_EQ(Text(22, 37, 43), "skip me");
  });
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  SearchFilename(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
}

TEST_F(SearchTest, DisknameSearchComesBackFromADiskWithoutFiles) {
  MakeCatalog({{"WORK", 1, {{"A.TXT", "alpha"}}},
               {"DATA0", 2, {}},
               {"DATA1", 3, {{"B.TXT", "beta"}, {"C.TXT", ""}}},
               {"OTHER", 4, {{"D.TXT", ""}}}});
  term.Type("ata\r");
  term.Press(kKeyEnter);  // DATA0 has no files
  term.Then([&] {
    EXPECT_EQ(Text(16, 51, 74), "Search argument `ATA'   ");
    EXPECT_EQ(Text(4, 4, 26), "DATA0       │    2K │ 0");
    EXPECT_EQ(Text(5, 4, 26), "DATA1       │    3K │ 2");
    EXPECT_EQ(CursorRow(4), 4);
  });
  term.Press(kDown);
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 4);              // a Diskname search opens on file 1
    EXPECT_EQ(Text(16, 57, 61), Pattern(5));  // and shows no stepping notice
  });
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 4);  // the cursor stays; the comment shows
    EXPECT_EQ(Text(22, 38, 41), "beta");
  });
  term.Press(kDown);
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 5);
    EXPECT_TRUE(CommentRowErased());
  });
  term.Press(kKeyEsc);
  term.Then([&] { EXPECT_EQ(CursorRow(4), 5); });
  term.Press(kKeyEsc);
  SearchDiskname(session);

  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_FALSE(WasShown(16, 51, "Searching"));
}

TEST_F(SearchTest, CommentSearchStepsToTheNextMatchingComment) {
  MakeCatalog({{"NOTES",
                1,
                {{"F1.TXT", ""},
                 {"F2.TXT", "Backup of letters"},
                 {"F3.TXT", "old game"},
                 {"F4.TXT", "LETTERS 1990"}}},
               {"OTHER", 2, {{"G.TXT", "nothing"}, {"LETTER.TXT", ""}}},
               {"LAST", 3, {{"H.TXT", "my letter"}}}});
  term.Type("letter\r");
  term.Then([&] {
    EXPECT_EQ(Text(16, 51, 74), "Search argument `LETTER'");
    EXPECT_EQ(Text(4, 4, 8), "NOTES");
    EXPECT_EQ(Text(5, 4, 7), "LAST");
  });
  term.Press(kKeyEnter);
  term.Then([&] { EXPECT_EQ(CursorRow(38), 5); });  // F2
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 7);  // F4, with its own comment shown
    EXPECT_EQ(Text(22, 34, 45), "LETTERS 1990");
  });
  term.Press(kKeyEnter);
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 5);  // back to F2, nothing shown
    EXPECT_TRUE(CommentRowErased());
  });
  term.Press(kUp);
  term.Press(kKeyEnter);  // F1 has no comment: the cursor stays on it
  term.Then([&] {
    EXPECT_EQ(CursorRow(38), 4);
    EXPECT_TRUE(CommentRowErased());
  });
  term.Press(kKeyEsc);
  term.Press(kKeyEsc);
  SearchComment(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
}

TEST_F(SearchTest, LongArgumentWrapsOverThreeLines) {
  MakeCatalog({{"D", 1, {{"A", "xxabcdefghijklmnopqrxx"}}}});
  term.Type("abcdefghijklmnopqr\r");
  term.Then([&] {
    EXPECT_EQ(Text(16, 51, 74), "Search argument         ");
    EXPECT_EQ(Text(17, 51, 74), "`ABCDEFGHIJKLMNOPQR' was");
    EXPECT_EQ(Text(18, 51, 74), "found on 1 disk(s).     ");
  });
  term.Press(kKeyEsc);
  SearchComment(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
}

TEST_F(SearchTest, NotFoundOffersANewPrompt) {
  MakeCatalog({{"DISK1", 1, {{"COMMAND.COM", "*.COM files"}}}});
  const std::string prompt = " Enter the filename (or fragment thereof) to search for ══►";
  term.Then([&] { EXPECT_EQ(DialogText(), prompt); });
  term.Type("*.COM\r");  // wildcards are plain characters
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Your search argument was not found.  Press Return to continue.");
  });
  term.Type("\r");
  term.Then([&] { EXPECT_EQ(DialogText(), prompt); });
  term.Type("zip\r");
  term.Type("\x1b");  // Esc at the notice ends the command
  SearchFilename(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(SearchTest, EscOrAnEmptyAnswerEndsEveryKind) {
  MakeCatalog({{"DISK1", 1, {{"A.TXT", "a"}}}});
  for (SearchKind kind : {SearchKind::kFilename, SearchKind::kDiskname, SearchKind::kComment}) {
    for (const char* keys : {"\x1b", "\r", "   \r", "abc\x1b"}) {
      term.Type(keys);
      Search(session, kind);
      EXPECT_EQ(term.pendingKeys(), 0u) << static_cast<int>(kind) << " " << keys;
    }
  }
  EXPECT_EQ(session.messageLine, "");
}

TEST_F(SearchTest, UnreadableCatalogEndsWithItsMessage) {
  MakeCatalog({{"DISK1", 1, {{"A.TXT", ""}, {"B.TXT", ""}}}});
  // The file loses its file lists after it was loaded.
  std::filesystem::resize_file(home + "/" + kCatalogName, 10 + 19 * 20);
  term.Type("a\r");
  SearchFilename(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine,
            "Database TEST.QX7 is damaged: a file list lies outside the file.");
}

TEST_F(SearchTest, EmptyCatalogFindsNothing) {
  MakeCatalog({});
  term.Type("a\r");
  term.Then([&] {
    EXPECT_EQ(DialogText(), " Your search argument was not found.  Press Return to continue.");
  });
  term.Type("\x1b");
  SearchDiskname(session);
  EXPECT_EQ(term.pendingKeys(), 0u);
}

}  // namespace
}  // namespace qb
