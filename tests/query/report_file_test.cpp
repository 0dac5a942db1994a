// Reports to the file, compared line for line with pages written out by hand.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_test_support.h"
#include "command/settings.h"
#include "platform/available_memory.h"
#include "query/report_commands.h"
#include "query/report_test_support.h"

namespace qb {
namespace {

using test::Blanks;
using test::ExpectedPage;
using test::FixtureDisk;
using test::kBlankCell;
using test::Row3;

// The catalog file name, which appears in every expected page header built by ExpectedPage.
const std::string kName = "TEST.QX7";

// Lists the entry names directly inside a folder, without recursion; comparing two snapshots shows
// that no temporary or leftover file was left beside the report.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename());
  }
  return names;
}

// Column headings for report types 1 to 5, compared verbatim. Types 1, 2, 4 and 5 repeat one cell
// heading three times across 80 columns; type 3 has a single column.
const std::string kHeading1 =
    "  File  Name     Disk        File  Name     Disk        File  Name     Disk    ";
const std::string kHeading2 =
    "    Disk      File Name        Disk      File Name        Disk      File Name  ";
const std::string kHeading3 = "  File Name      Disk    ";
const std::string kHeading4 =
    "    Disk      Free Space       Disk      Fress Space      Disk      Free Space ";
const std::string kHeading5 =
    "  Free Space     Disk        Free Space     Disk        Free  Space    Disk    ";
// Types 1 and 5 put a 12-wide field before an 11-wide one, and kRule24 below is for types 2 and 4
// with an 11-wide field before a 12-wide one.
const std::string kRule15 =
    " ============ ===========   ============ ===========   ============ ===========";
const std::string kRule24 =
    " =========== ============   =========== ============   =========== ============";
const std::string kRule3 = " ============ ===========";

// Four disks in slot order; two share a file name, two share their free
// space, one has no files and an unknown free space.
const std::vector<FixtureDisk> kMixed = {
    {"WORK", 120, {{"ZETA.TXT", ""}, {"ALPHA.DOC", "first draft"}}},
    {"GAMES", 5, {{"ALPHA.DOC", ""}, {"PAC.EXE", ""}}},
    {"BACKUP", 120, {{"NOTES.TXT", "meeting notes"}}},
    {"ARCHIVE", -1, {}},
};

// Six files on one disk: exactly 3P entries for P = 2.
const std::vector<FixtureDisk> kSix = {{"D1", 300, test::NumberedFiles("F", 6)}};

using Pages = std::vector<std::vector<std::string>>;

// The report file is its pages back to back, so the expected lines are the pages concatenated in
// order.
std::vector<std::string> Join(const Pages& pages) {
  std::vector<std::string> lines;
  for (const auto& page : pages) lines.insert(lines.end(), page.begin(), page.end());
  return lines;
}

// One file-report case: the fixture disks (pointing at a namespace-level vector that outlives the
// case), the report type and body lines per page as stored in the settings, and the pages expected
// in the file.
struct FileCase {
  const char* name;
  const std::vector<FixtureDisk>* disks;
  int type;
  // May be zero or negative to check that fewer than one is taken as one.
  int bodyLines;
  Pages pages;
};

// Each cell is 24 characters wide. For type 1, the file name is padded to 13 and the disk name to
// 11, e.g. "ALPHA.DOC" + 4 spaces + "GAMES" + 6 spaces. Type 2 swaps the two fields at 12 and 12.
// Type 4 right-aligns the free space with a "K", and type 5 puts it first, right-aligned in 12.
std::vector<FileCase> FileCases() {
  const std::string t1a = "ALPHA.DOC    GAMES      ";
  const std::string t1b = "ALPHA.DOC    WORK       ";
  const std::string t1c = "NOTES.TXT    BACKUP     ";
  const std::string t1d = "PAC.EXE      GAMES      ";
  const std::string t1e = "ZETA.TXT     WORK       ";

  const std::string t2a = "BACKUP      NOTES.TXT   ";
  const std::string t2b = "GAMES       ALPHA.DOC   ";
  const std::string t2c = "GAMES       PAC.EXE     ";
  const std::string t2d = "WORK        ALPHA.DOC   ";
  const std::string t2e = "WORK        ZETA.TXT    ";

  const std::string t4a = "ARCHIVE              ?K ";
  const std::string t4b = "BACKUP             120K ";
  const std::string t4c = "GAMES                5K ";
  const std::string t4d = "WORK               120K ";

  // Both 120K disks tie on space, so descending name puts WORK before BACKUP.
  const std::string t5a = "        120K WORK       ";
  const std::string t5b = "        120K BACKUP     ";
  const std::string t5c = "          ?K ARCHIVE    ";  // "?" sorts above the digits
  const std::string t5d = "          5K GAMES      ";

  const std::string six1 = "F0001.TXT    D1         ";
  const std::string six2 = "F0002.TXT    D1         ";
  const std::string six3 = "F0003.TXT    D1         ";
  const std::string six4 = "F0004.TXT    D1         ";
  const std::string six5 = "F0005.TXT    D1         ";
  const std::string six6 = "F0006.TXT    D1         ";
  const std::string emptyLine = Row3(kBlankCell, kBlankCell, kBlankCell);

  // Entries fill the body column by column. For type 1 with P = 2 the five entries go a, b into
  // column 1, c, d into column 2 and e into column 3, giving rows (a, c, e) and (b, d, blank).
  // Type 3 spends two lines on each entry (name, then comment or blank), so P = 4 holds two
  // entries per page and five entries need three pages.
  return {
      {"type 1 by file name, equal names by disk name",
       &kMixed,
       1,
       2,
       {ExpectedPage(kName, kHeading1, kRule15, {Row3(t1a, t1c, t1e), Row3(t1b, t1d, kBlankCell)},
                     1, 1)}},
      {"type 2 by disk name, then file name",
       &kMixed,
       2,
       2,
       {ExpectedPage(kName, kHeading2, kRule24, {Row3(t2a, t2c, t2e), Row3(t2b, t2d, kBlankCell)},
                     1, 1)}},
      {"type 3, comments and equal names ordered by disk row",
       &kMixed,
       3,
       4,
       {ExpectedPage(kName, kHeading3, kRule3,
                     {" ALPHA.DOC      WORK       ", "      <C> = first draft",
                      " ALPHA.DOC      GAMES      ", ""},
                     1, 3),
        ExpectedPage(kName, kHeading3, kRule3,
                     {" NOTES.TXT      BACKUP     ", "      <C> = meeting notes",
                      " PAC.EXE        GAMES      ", ""},
                     2, 3),
        ExpectedPage(kName, kHeading3, kRule3, {" ZETA.TXT       WORK       ", "", "", ""}, 3, 3)}},
      {"type 3 without comments, odd P, last page empty",
       &kSix,
       3,
       5,
       {ExpectedPage(kName, kHeading3, kRule3,
                     {" F0001.TXT      D1         ", "", " F0002.TXT      D1         ", ""}, 1, 4),
        ExpectedPage(kName, kHeading3, kRule3,
                     {" F0003.TXT      D1         ", "", " F0004.TXT      D1         ", ""}, 2, 4),
        ExpectedPage(kName, kHeading3, kRule3,
                     {" F0005.TXT      D1         ", "", " F0006.TXT      D1         ", ""}, 3, 4),
        ExpectedPage(kName, kHeading3, kRule3, {"", "", "", ""}, 4, 4)}},
      {"type 4 by disk name, disks before the empty rows",
       &kMixed,
       4,
       2,
       {ExpectedPage(kName, kHeading4, kRule24,
                     {Row3(t4a, t4c, kBlankCell), Row3(t4b, t4d, kBlankCell)}, 1, 1)}},
      {"type 5 by free space, largest first, equal space by descending name",
       &kMixed,
       5,
       2,
       {ExpectedPage(kName, kHeading5, kRule15,
                     {Row3(t5a, t5c, kBlankCell), Row3(t5b, t5d, kBlankCell)}, 1, 1)}},
      {"N = 3P: a second page with an empty body",
       &kSix,
       1,
       2,
       {ExpectedPage(kName, kHeading1, kRule15, {Row3(six1, six3, six5), Row3(six2, six4, six6)}, 1,
                     2),
        ExpectedPage(kName, kHeading1, kRule15, {emptyLine, emptyLine}, 2, 2)}},
      {"fewer than one body line is taken as one",
       &kMixed,
       4,
       -5,
       {ExpectedPage(kName, kHeading4, kRule24, {Row3(t4a, t4b, t4c)}, 1, 2),
        ExpectedPage(kName, kHeading4, kRule24, {Row3(t4d, kBlankCell, kBlankCell)}, 2, 2)}},
      {"a type above 5 is taken as 5",
       &kMixed,
       9,
       2,
       {ExpectedPage(kName, kHeading5, kRule15,
                     {Row3(t5a, t5c, kBlankCell), Row3(t5b, t5d, kBlankCell)}, 1, 1)}},
      {"a type below 1 is taken as 1",
       &kMixed,
       0,
       2,
       {ExpectedPage(kName, kHeading1, kRule15, {Row3(t1a, t1c, t1e), Row3(t1b, t1d, kBlankCell)},
                     1, 1)}},
  };
}

class ReportFileTest : public test::ReportSessionTest {};

// Each case gets its own folder and catalog. The message line is cleared so that the success
// message checked below comes from this run alone.
TEST_F(ReportFileTest, EveryTypeMatchesTheHandWrittenPages) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    TempFolder caseHome;
    ASSERT_TRUE(test::WriteCatalogFixture(session.catalog, caseHome.path(), kName, *c.disks).ok());
    // The trailing slash matters: the report path is this prefix followed directly by
    // QUILLBOX.RPT, as the expected message shows.
    session.programDir = caseHome.path() + "/";
    session.settings.reportType = c.type;
    session.settings.bodyLinesPerPage = c.bodyLines;
    session.messageLine.clear();

    ReportToFile(session);

    const std::string text = ReadAll(caseHome / "QUILLBOX.RPT");
    // The line-by-line comparison gives a readable difference; the whole-text comparison that
    // follows also catches stray bytes and missing line endings.
    EXPECT_EQ(test::CrLfLines(text), Join(c.pages));
    EXPECT_EQ(text, test::CrLfText(Join(c.pages)));  // CR LF after every line, nothing else
    // The page count in the message must equal the number of expected pages, including any
    // trailing empty page.
    EXPECT_EQ(session.messageLine, "Print file " + caseHome.path() + "/QUILLBOX.RPT (" +
                                       std::to_string(c.pages.size()) +
                                       " page(s) long) created O.K.");
  }
  // No case, including the clamped ones, rings the bell.
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(ReportFileTest, TenEntriesOnTheDefaultPageFillColumnOneOnly) {
  UseCatalog({{"D1", 10, test::NumberedFiles("F", 10)}});
  ReportToFile(session);  // defaults: type 1, 53 body lines

  std::vector<std::string> body;
  // Ten entries never reach column 2 of a 53-line body. Row r holds F000r.TXT for r up to 9 and
  // F0010.TXT at r = 10; the remaining rows are blank cells.
  for (int r = 1; r <= 53; ++r) {
    const std::string cell = r <= 10 ? "F" + std::string(r < 10 ? "000" : "00") +
                                           std::to_string(r) + ".TXT    D1         "
                                     : kBlankCell;
    body.push_back(Row3(cell, kBlankCell, kBlankCell));
  }
  const auto lines = test::CrLfLines(ReadAll(ReportPath()));
  EXPECT_EQ(lines.size(), 61u);  // P + 7 lines and the form feed
  EXPECT_EQ(lines, ExpectedPage(kName, kHeading1, kRule15, body, 1, 1));
}

// A 20000-byte older report is replaced whole: the file equals the new page exactly, with no tail
// of x's left behind.
TEST_F(ReportFileTest, ReplacesAnOlderReport) {
  UseCatalog(kMixed);
  session.settings.bodyLinesPerPage = 2;
  WriteAll(ReportPath(), std::string(20000, 'x'));
  ReportToFile(session);
  EXPECT_EQ(ReadAll(ReportPath()), test::CrLfText(FileCases()[0].pages[0]));
}

// The program folder does not exist, so the report cannot be created.
TEST_F(ReportFileTest, ReportFileThatCannotBeCreated) {
  UseCatalog(kMixed);
  session.programDir = home + "/missing/";
  ReportToFile(session);
  EXPECT_EQ(session.messageLine, "Unable to create report file -- disk full?");
  // The missing folder is not created on the way.
  EXPECT_FALSE(std::filesystem::exists(home + "/missing"));
}

// The report is written beside the report file and takes its place only
// when whole: a full disk part way leaves the older report as it was, and
// nothing beside it.
TEST_F(ReportFileTest, DiskFullStopsWithTheDeviceErrorAndKeepsTheOlderReport) {
  UseCatalog(kMixed);
  session.settings.bodyLinesPerPage = 2;
  // Snapshot taken after the older report exists, so the final comparison shows that no partial
  // file was left beside it.
  WriteAll(ReportPath(), "the older report\r\n");
  const std::set<std::string> names = Names(home);
  // Queued for the device-error notice, which waits for Return.
  term.Type("\r");
  {
    // The limit lasts only for this scope and is smaller than the one page of 80-column lines, so
    // writing stops part way.
    test::FileSizeLimit limit(300);
    ASSERT_TRUE(limit.active());
    ReportToFile(session);
  }
  const std::string error =
      " Device error -- unable to complete report.  Press Return to continue.";
  EXPECT_EQ(ScreenText(console.screen(), 24, 2, 1 + static_cast<int>(error.size())), error);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine, "");
  EXPECT_EQ(term.pendingKeys(), 0u);
  EXPECT_EQ(ReadAll(ReportPath()), "the older report\r\n");
  EXPECT_EQ(Names(home), names);
}

// The report file in the place of another file the program keeps (a link
// to it, or another name of the same file) is refused and that file stays
// whole; a link to any other file is written through and stays.
TEST_F(ReportFileTest, NeverWrittenOverAnotherFileTheProgramKeeps) {
  namespace fs = std::filesystem;
  UseCatalog(kMixed);
  session.settings.bodyLinesPerPage = 2;
  // The settings file is written to disk so that a link to it can be tested as one of the
  // program's kept files.
  ASSERT_EQ(WriteSettings(home, session.settings), 0);
  WriteAll(home + "/OTHER.QX7", "another catalog");
  const std::vector<std::string> kept = {"TEST.QX7", "OTHER.QX7", "quillbox.cfg"};
  std::map<std::string, std::string> before;
  for (const std::string& name : kept) before[name] = ReadAll(home + "/" + name);
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string own;
  };
  // The first three cases reach the open catalog by an absolute link, a relative link and a hard
  // link; the last two reach the other catalog and the settings.
  const Case cases[] = {
      {"a link to the open catalog", [&] { fs::create_symlink(home + "/TEST.QX7", ReportPath()); },
       "TEST.QX7"},
      {"a relative link to it", [&] { fs::create_symlink("TEST.QX7", ReportPath()); }, "TEST.QX7"},
      {"another name of its file", [&] { fs::create_hard_link(home + "/TEST.QX7", ReportPath()); },
       "TEST.QX7"},
      {"a link to another catalog", [&] { fs::create_symlink("OTHER.QX7", ReportPath()); },
       "OTHER.QX7"},
      {"a link to the settings", [&] { fs::create_symlink("quillbox.cfg", ReportPath()); },
       "quillbox.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    session.messageLine.clear();
    ReportToFile(session);
    // The message names the kept file the report path resolves to, not the link itself.
    EXPECT_EQ(session.messageLine, "Will not write over QuillBox's own file " + c.own + ".");
    for (const std::string& name : kept) EXPECT_EQ(ReadAll(home + "/" + name), before[name]);
    // The link, or the second name of the catalog, is still in place; no new regular file took its
    // place.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ReportPath())) ||
                fs::equivalent(ReportPath(), home + "/TEST.QX7"));
    // The open catalog still passes its own soundness check after each refusal.
    EXPECT_TRUE(session.catalog.CheckSound().ok());
    // Removes only the link, so the next case starts with no report file.
    fs::remove(ReportPath());
  }
  EXPECT_EQ(Names(home), (std::set<std::string>{"OTHER.QX7", "TEST.QX7", "quillbox.cfg"}));

  // A link to a file outside the program's own is followed: the target receives the new report,
  // the link stays a link, and nothing else appears in that folder.
  const std::string elsewhere = temp.Write("elsewhere/last.rpt", "the older report");
  fs::create_symlink(elsewhere, ReportPath());
  ReportToFile(session);
  EXPECT_EQ(ReadAll(elsewhere), test::CrLfText(FileCases()[0].pages[0]));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ReportPath())));
  EXPECT_EQ(Names(temp / "elsewhere"), std::set<std::string>{"last.rpt"});
}

using ReportMemoryTest = test::ReportSessionTest;

// The threshold is exact: 6 rows × 32 = 192 bytes. With 191 bytes the report is refused with a
// bell and no file is written; with 192 it goes ahead.
TEST_F(ReportMemoryTest, RefusesWithoutOutputBelowRTimes32Bytes) {
  UseCatalog(kMixed);
  session.settings.bodyLinesPerPage = 2;  // type 1: R = 6 rows, 192 bytes
  {
    // The override ends with this scope, before the second override sets 192.
    AvailableMemoryOverride memory(191);
    ReportToFile(session);
  }
  EXPECT_EQ(session.messageLine,
            "Unable to produce report; need 192 bytes of free RAM; have only 191.");
  EXPECT_EQ(term.bells(), 1);
  EXPECT_FALSE(std::filesystem::exists(ReportPath()));

  // Exactly the needed amount is enough.
  AvailableMemoryOverride memory(192);
  session.messageLine.clear();
  ReportToFile(session);
  EXPECT_EQ(ReadAll(ReportPath()), test::CrLfText(FileCases()[0].pages[0]));
}

// The memory check comes before any drawing: no key wait happens, the clock keeps running, and
// rows 2 to the last are unchanged.
TEST_F(ReportMemoryTest, ScreenReportRefusedBeforeTheScreenIsTouched) {
  UseCatalog(kMixed);
  session.settings.reportType = 3;  // R = 2N + 2 = 12 rows: 384 bytes
  // With no memory available the message reports "have only 0".
  AvailableMemoryOverride memory(0);
  const Screen before = console.screen();
  ReportToScreen(session);
  EXPECT_EQ(session.messageLine,
            "Unable to produce report; need 384 bytes of free RAM; have only 0.");
  EXPECT_TRUE(term.waits.empty());
  EXPECT_TRUE(console.clockRunning());
  for (int r = 2; r <= kScreenRows; ++r)
    EXPECT_EQ(ScreenRow(console.screen(), r), ScreenRow(before, r));
}

}  // namespace
}  // namespace qb
