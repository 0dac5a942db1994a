// Reports on the screen: one 25-row page per screen in the menu colours, a
// key after every page, the clock stopped meanwhile.
#include <string>
#include <vector>

#include "query/report_commands.h"
#include "query/report_test_support.h"
#include "ui/window.h"

namespace qb {
namespace {

using test::Blanks;
using test::kBlankCell;
using test::Row3;

std::vector<std::string> Rows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int r = 1; r <= kScreenRows; ++r) rows.push_back(ScreenRow(screen, r));
  return rows;
}

std::vector<std::string> ScreenPage(std::vector<std::string> lines) {
  for (std::string& line : lines) line.resize(kScreenColumns, ' ');
  return lines;
}

std::string FileCell(int n) {
  std::string number = std::to_string(n);
  number.insert(0, 4 - number.size(), '0');
  return "F" + number + ".TXT    D1         ";
}

// Page p of a type 1 report of the numbered files on the screen (P = 18).
std::vector<std::string> NumberedPage(int p, int pages, int files) {
  std::vector<std::string> body;
  const int first = (p - 1) * 54 + 1;
  auto cell = [&](int n) { return n <= files ? FileCell(n) : kBlankCell; };
  for (int r = first; r < first + 18; ++r)
    body.push_back(Row3(cell(r), cell(r + 18), cell(r + 36)));
  return test::ExpectedPage(
      "TEST.QX7", "  File  Name     Disk        File  Name     Disk        File  Name     Disk    ",
      " ============ ===========   ============ ===========   ============ ===========", body, p,
      pages, false);
}

class ReportScreenTest : public test::ReportSessionTest {};

TEST_F(ReportScreenTest, TypeThreeFillsOneScreenWithNineEntries) {
  UseCatalog({{"WORK", 120, {{"ZETA.TXT", ""}, {"ALPHA.DOC", "first draft"}}},
              {"GAMES", 5, {{"ALPHA.DOC", ""}}}});
  session.settings.reportType = 3;
  session.settings.bodyLinesPerPage = 2;  // paper only: the screen always has 18
  term.Type("x");

  ReportToScreen(session);

  ASSERT_EQ(term.waits.size(), 1u);
  std::vector<std::string> body = {" ALPHA.DOC      WORK       ", "      <C> = first draft",
                                   " ALPHA.DOC      GAMES      ", "",
                                   " ZETA.TXT       WORK       ", ""};
  body.resize(18);  // nine entries a page; the rest are empty lines
  EXPECT_EQ(Rows(term.waits[0].screen),
            ScreenPage(test::ExpectedPage("TEST.QX7", "  File Name      Disk    ",
                                          " ============ ===========", body, 1, 1, false)));
  EXPECT_FALSE(term.waits[0].clockRunning);
  const std::uint8_t menu = session.settings.colors.menuPair.attribute();
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      ASSERT_EQ(term.waits[0].screen.At(r, c).attr, menu) << r << "," << c;
  EXPECT_TRUE(console.clockRunning());
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ReportScreenTest, AKeyAfterEveryPageIncludingTheLast) {
  UseCatalog({{"D1", 10, test::NumberedFiles("F", 110)}});
  term.Type(
      "x \r"
      "z");  // one key per page, and one the report must leave alone

  ReportToScreen(session);

  ASSERT_EQ(term.waits.size(), 3u);
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Rows(term.waits[static_cast<std::size_t>(p - 1)].screen),
              ScreenPage(NumberedPage(p, 3, 110)));
    EXPECT_FALSE(term.waits[static_cast<std::size_t>(p - 1)].clockRunning);
  }
  EXPECT_EQ(term.pendingKeys(), 1u);
  EXPECT_TRUE(console.clockRunning());
}

TEST_F(ReportScreenTest, EscAfterPageOneOfThreeEndsAtOnce) {
  UseCatalog({{"D1", 10, test::NumberedFiles("F", 110)}});
  term.Press(kKeyEsc);

  ReportToScreen(session);

  ASSERT_EQ(term.waits.size(), 1u);
  EXPECT_EQ(Rows(term.waits[0].screen), ScreenPage(NumberedPage(1, 3, 110)));
  EXPECT_TRUE(console.clockRunning());
  EXPECT_EQ(session.messageLine, "");
  // Nothing of page 2 was drawn after the key.
  EXPECT_EQ(Rows(console.screen())[24].substr(0, 41), Blanks(30) + "Page 1 of 3");
}

TEST_F(ReportScreenTest, SortingNoticeForMoreThan54NamesThenErased) {
  struct Case {
    const char* name;
    int type;
    int files;
    const char* notice;  // its first line in the message box; nullptr: none
  };
  const Case cases[] = {
      {"54 files: no notice", 1, 54, nullptr},
      {"55 files", 2, 55, "Sorting 55 names.  Please stand by."},
      // Disk reports count the rows of the table, empty ones included.
      {"one disk, type 4: R = 3P rows", 4, 1, "Sorting 159 names.  Please stand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder caseHome;
    ASSERT_TRUE(test::WriteCatalogFixture(session.catalog, caseHome.path(), "TEST.QX7",
                                          {{"D1", 10, test::NumberedFiles("F", c.files)}})
                    .ok());
    session.programDir = caseHome.path() + "/";
    session.settings.reportType = c.type;
    FillArea(console.screen(), 1, 1, 25, 80, 'x', {7, 0});
    term.shown.clear();

    ReportToFile(session);

    bool shown = false;
    for (const Screen& screen : term.shown)
      shown =
          shown || (c.notice != nullptr && ScreenDump(screen).find(c.notice) != std::string::npos);
    EXPECT_EQ(shown, c.notice != nullptr);
    // The notice's rows are background pattern again, shown or not.
    const qb::Cell pattern{static_cast<std::uint8_t>(session.settings.backgroundChar),
                           session.settings.colors.dialogHighlightPair.attribute()};
    for (int r = 15; r <= 21; ++r)
      for (int col = 37; col <= 79; ++col)
        ASSERT_EQ(console.screen().At(r, col), pattern) << r << "," << col;
    EXPECT_EQ(console.screen().At(14, 37).ch, 'x');
    EXPECT_EQ(console.screen().At(15, 80).ch, 'x');
  }
}

}  // namespace
}  // namespace qb
