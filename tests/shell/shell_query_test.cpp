// find, list, report and export as processes, on a catalog that add built
// from real images: compared with what the Search menu, View Data and
// Report to File show and write for the same catalog in-process, and the
// exports parsed back by Python and opened in a real browser.
#include <gtest/gtest.h>

#include <filesystem>

#include "command/settings.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_services.h"
#include "query/report_commands.h"
#include "query/search.h"
#include "query/view_data.h"
#include "shell/shell_test_support.h"
#include "support/catalog_fixture.h"
#include "support/headless_terminal.h"

namespace qb::shelltest {
namespace {

// Fixture that runs add as a separate process over four images, gives three files comments through
// Comment, then loads that same catalog into an in-process Session. Each test can then set command
// output beside what the menus draw. add must finish before Comment and Load, or they would find
// no catalog. The comments are chosen to test escaping and search: quotes, a CP437 byte and
// "README" inside a comment.
class ShellQueryTest : public ShellTest {
 protected:
  void SetUp() override {
    std::vector<std::string> args = {"add", "--quiet"};
    args.push_back(
        MakeImage("games.img", "GAMES",
                  {{"README.TXT", "r"}, {"DOOM/DOOM.EXE", "d"}, {"DOOM/README.DOC", "x"}}));
    args.push_back(MakeImage("work.img", "WORK", {{"LETTER.DOC", "l"}, {"BUDGET.XLS", "b"}}, true));
    args.push_back(MakeImage("empty.img", "NOTHING", {}, true));
    args.push_back(MakeImage("tools.img", "TOOLS", {{"READ.ME", "t"}, {"ZIP.EXE", "z"}}));
    const auto run = Quill(args);
    ASSERT_EQ(run.status, 0) << run.errors;
    Comment(home, "EMPTY.QX7", "GAMES", "README.TXT", "read me, \"first\"");
    // Byte 0x82 is stored as CP437 text; the find case and the HTML test expect it as UTF-8
    // "café", so every output converts from CP437.
    Comment(home, "EMPTY.QX7", "WORK", "LETTER.DOC", "to the caf\x82 owner");
    Comment(home, "EMPTY.QX7", "TOOLS", "ZIP.EXE", "packer; README inside");
    // programDir must end in "/" and name the folder add wrote EMPTY.QX7 into; Load fails the
    // setup if that catalog is missing.
    session.programDir = home + "/";
    session.settings.catalogName = "EMPTY.QX7";
    ASSERT_TRUE(session.catalog.Load(home, "EMPTY.QX7").ok());
  }

  // The disk list rows of the last screen shown, as "NAME│free│count" without blanks.
  std::vector<std::string> ShownDiskRows() const {
    std::vector<std::string> rows;
    // The disk list sits on screen rows 4 to 17, columns 4 to 26. It stops at the first row
    // without the "│" separator, so an empty list yields no rows. Blanks are removed so column
    // padding never affects the comparison.
    for (int row = 4; row <= 17; ++row) {
      std::string text = ScreenText(term.lastPresented(), row, 4, 26);
      if (text.find("│") == std::string::npos) break;
      std::erase(text, ' ');
      rows.push_back(text);
    }
    return rows;
  }

  // "NAME\tfree\tcount" lines as the disk list shows them.
  static std::vector<std::string> AsDiskRows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
      // Turns "GAMES\t350\t3" into "GAMES│350K│3", the form ShownDiskRows reads off the screen.
      // The text before the first TAB is the name, the middle is the free space with K appended,
      // and the rest is the file count.
      const auto tab1 = line.find('\t');
      const auto tab2 = line.find('\t', tab1 + 1);
      rows.push_back(line.substr(0, tab1) + "│" + line.substr(tab1 + 1, tab2 - tab1 - 1) + "K│" +
                     line.substr(tab2 + 1));
    }
    return rows;
  }

  // Members start in declaration order, so term exists before console wraps it, and console and
  // dos exist before session takes them.
  HeadlessTerminal term;
  Console console{term};
  DosServices dos;
  Session session{console, dos};
};

TEST_F(ShellQueryTest, ListShowsTheDisksOfViewData) {
  const auto run = Quill({"list"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Esc is queued before ViewData runs, so the view draws its list once and then returns;
  // lastPresented still holds that screen.
  term.Press(kKeyEsc);
  ViewData(session);
  const auto lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(AsDiskRows(lines), ShownDiskRows());
  // NOTHING is the third disk added and has no files, so its count is 0. Its free space comes from
  // the catalog rather than a fixed number.
  EXPECT_EQ(lines[2], "NOTHING\t" + std::to_string(Disks()[2].freeK) + "\t0");
}

TEST_F(ShellQueryTest, FindFindsWhatTheSearchMenuFinds) {
  struct Case {
    std::vector<std::string> options;
    SearchKind kind;
    std::string text;
    // Every match, TAB-separated; for disks only their names (the free
    // space is compared with the screen).
    std::vector<std::string> lines;
  };
  // Filename search ignores case: "read" finds README.TXT, DOOM's README.DOC (shown without its
  // folder) and READ.ME. It does not find ZIP.EXE, whose "README" is only in its comment, which
  // the --comment case finds. "o" in disk names matches WORK, NOTHING and TOOLS but not GAMES.
  const std::vector<Case> cases = {
      {{},
       SearchKind::kFilename,
       "read",
       {"GAMES\tREADME.TXT\tread me, \"first\"", "GAMES\tREADME.DOC\t", "TOOLS\tREAD.ME\t"}},
      {{},
       SearchKind::kFilename,
       ".doc",
       {"GAMES\tREADME.DOC\t", "WORK\tLETTER.DOC\tto the café owner"}},
      {{"--comment"}, SearchKind::kComment, "README", {"TOOLS\tZIP.EXE\tpacker; README inside"}},
      {{"--disk"}, SearchKind::kDiskname, "o", {"WORK", "NOTHING", "TOOLS"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.text);
    const auto run = Quill(args);
    SCOPED_TRACE(c.text);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto lines = Lines(run.output);
    // A disk-search line carries free space and a count after the name; only the name is checked
    // here, and the rest is checked against the screen below.
    if (c.kind != SearchKind::kDiskname) {
      EXPECT_EQ(lines, c.lines);
    } else {
      std::vector<std::string> names;
      for (const std::string& line : lines) names.push_back(line.substr(0, line.find('\t')));
      EXPECT_EQ(names, c.lines);
    }

    // The same catalog through the Search menu: the disks it lists.
    term.Type(c.text + "\r");
    term.Press(kKeyEsc);
    Search(session, c.kind);
    std::vector<std::string> found;
    if (c.kind == SearchKind::kDiskname) {
      found = AsDiskRows(lines);
    } else {
      // The Search menu lists each matching disk once. Adjacent duplicate disk names collapse, so
      // "read" gives GAMES, GAMES, TOOLS, which becomes GAMES, TOOLS. This relies on find grouping
      // its lines by disk.
      for (const std::string& line : lines) {
        const std::string disk = line.substr(0, line.find('\t'));
        if (found.empty() || found.back() != disk) found.push_back(disk);
      }
    }
    std::vector<std::string> shown = ShownDiskRows();
    // For file searches only the disk name is compared, since the screen row also holds free space
    // and a count.
    if (c.kind != SearchKind::kDiskname)
      for (std::string& row : shown) row = row.substr(0, row.find("│"));
    EXPECT_EQ(found, shown);
  }
}

TEST_F(ShellQueryTest, FindAndListExitStatuses) {
  // No match gives status 1 with empty output; a catalog that cannot be found gives status 2.
  EXPECT_EQ(Quill({"find", "nosuchname"}).status, 1);
  EXPECT_EQ(Quill({"find", "nosuchname"}).output, "");
  EXPECT_EQ(Quill({"find", "--catalog", "OTHER", "read"}).status, 2);
  const auto missing = Quill({"list", "--catalog", "OTHER"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors, "quillbox list: Database OTHER.QX7 not found.\n");
  // Any case of the name finds the file.
  EXPECT_EQ(Quill({"list", "--catalog", "empty.qx7"}).output, Quill({"list"}).output);
}

TEST_F(ShellQueryTest, ReportWritesTheBytesOfReportToFile) {
  for (int type = 1; type <= 5; ++type) {
    for (const int pageLines : {8, 60}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(pageLines) + " lines");
      session.settings.reportType = type;
      // The session counts only body lines, so the page frame is taken off: 60 lines become 60 -
      // kPageFrameLines. The --lines option takes the whole page length.
      session.settings.bodyLinesPerPage = pageLines - kPageFrameLines;
      ReportToFile(session);
      const std::string expected = ReadWhole(home + "/QUILLBOX.RPT");
      // An empty file means the in-process report failed; messageLine says why.
      ASSERT_FALSE(expected.empty()) << session.messageLine;
      const auto run =
          Quill({"report", "--type", std::to_string(type), "--lines", std::to_string(pageLines)});
      EXPECT_EQ(run.status, 0) << run.errors;
      EXPECT_EQ(run.output, expected);
      const std::string file = temp / "out.rpt";
      EXPECT_EQ(Quill({"report", "--type", std::to_string(type), "--lines",
                       std::to_string(pageLines), "--output", file})
                    .status,
                0);
      EXPECT_EQ(ReadWhole(file), expected);
    }
  }
  // Without options: the type and page length of the settings.
  Settings settings;
  settings.catalogName = "EMPTY.QX7";
  settings.reportType = 4;
  settings.bodyLinesPerPage = 20;
  ASSERT_EQ(WriteSettings(home, settings), 0);
  session.settings.reportType = 4;
  session.settings.bodyLinesPerPage = 20;
  ReportToFile(session);
  EXPECT_EQ(Quill({"report"}).output, ReadWhole(home + "/QUILLBOX.RPT"));
}

// The catalog as "disk\tfree\tfile\tcomment" rows in UTF-8, as the exports
// should hold it; "" for the file of a disk without files, "?" for unknown free space.
std::vector<std::string> CatalogRows(const std::vector<CataloguedDisk>& disks) {
  std::vector<std::string> rows;
  for (const CataloguedDisk& disk : disks) {
    // A negative freeK means unknown free space and is shown as "?". Names and comments are stored
    // as CP437 and converted here.
    const std::string head =
        Cp437ToUtf8(disk.name) + "\t" + (disk.freeK < 0 ? "?" : std::to_string(disk.freeK)) + "\t";
    // A disk without files still gets one row, with an empty file and comment.
    if (disk.files.empty()) rows.push_back(head + "\t");
    for (const auto& [name, comment] : disk.files)
      rows.push_back(head + Cp437ToUtf8(name) + "\t" + Cp437ToUtf8(comment));
  }
  return rows;
}

TEST_F(ShellQueryTest, CsvAndJsonParseBackToTheCatalog) {
  const std::string csv = temp / "out.csv";
  const std::string json = temp / "out.json";
  ASSERT_EQ(Quill({"export", "--format", "csv", "--output", csv}).status, 0);
  ASSERT_EQ(Quill({"export", "--format", "json", "--output", json}).status, 0);
  // Export to standard output must match, byte for byte, what --output wrote.
  EXPECT_EQ(Quill({"export", "--format", "csv"}).output, ReadWhole(csv));
  // The script prints the CSV rows, a "--" line, then the JSON rows in the same TAB form. It
  // asserts the header and key sets, and the strict CSV reader fails on bad quoting.
  const std::string script = temp.Write("read.py", R"(import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == ['disk', 'free_k', 'file', 'comment'], rows[0]
for row in rows[1:]:
    assert len(row) == 4, row
    print('\t'.join(row))
print('--')
with open(sys.argv[2], encoding='utf-8') as f:
    disks = json.load(f)
for disk in disks:
    assert set(disk) == {'disk', 'free_k', 'files'}, disk
    free = '?' if disk['free_k'] is None else str(disk['free_k'])
    if not disk['files']:
        print('\t'.join([disk['disk'], free, '', '']))
    for entry in disk['files']:
        assert set(entry) == {'name', 'comment'}, entry
        print('\t'.join([disk['disk'], free, entry['name'], entry['comment']]))
)");
  std::string parsed;
  ASSERT_EQ(fattest::Sh("python3 " + fattest::Quote(script) + " " + fattest::Quote(csv) + " " +
                            fattest::Quote(json),
                        &parsed),
            0)
      << parsed;
  const auto expected = CatalogRows(Disks());
  // GAMES 3 + WORK 2 + NOTHING 1 + TOOLS 2 = 8 rows.
  ASSERT_EQ(expected.size(), 8u);  // the disk without files is one row
  std::vector<std::string> both = expected;
  both.push_back("--");
  both.insert(both.end(), expected.begin(), expected.end());
  EXPECT_EQ(Lines(parsed), both);
}

TEST_F(ShellQueryTest, HtmlPageFiltersItsFilesAsTheUserTypes) {
  const char* chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "chromium is not installed";
  const std::string page = temp / "catalog.html";
  ASSERT_EQ(Quill({"export", "--format", "html", "--output", page}).status, 0);
  const std::string html = ReadWhole(page);
  // Self-contained: nothing is fetched from anywhere.
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  std::string shown;
  // The script drives chromium on the page and types "readme". It prints the file rows before and
  // after filtering, each name joined to its comment. ZIP.EXE stays because its comment holds
  // README, so the filter reads comments and ignores case. The timeout bounds a browser that
  // hangs.
  ASSERT_EQ(fattest::Sh(
                "timeout 120 python3 " +
                    fattest::Quote(std::string(QB_SOURCE_DIR) + "/tests/shell/browser_search.py") +
                    " " + chromium + " " + fattest::Quote(page) + " readme",
                &shown),
            0)
      << shown;
  EXPECT_EQ(shown,
            "{\"typed\": \"readme\", \"before\": [\"README.TXTread me, \\\"first\\\"\", "
            "\"DOOM.EXE\", \"README.DOC\", \"BUDGET.XLS\", \"LETTER.DOCto the caf\\u00e9 owner\", "
            "\"READ.ME\", \"ZIP.EXEpacker; README inside\"], \"after\": [\"README.TXTread me, "
            "\\\"first\\\"\", \"README.DOC\", \"ZIP.EXEpacker; README inside\"]}\n");
}

// A cell that a spreadsheet would run as a formula starts with an
// apostrophe inside a quoted field; JSON keeps every text exact. Free space
// that is not known is an empty cell (null in JSON), so the column stays
// numeric.
TEST_F(ShellTest, CsvCellsNeverRunAsFormulas) {
  // The catalog is written directly, so names can begin with formula characters; it is closed so
  // the Quill process can open it.
  Catalog catalog;
  ASSERT_TRUE(test::WriteCatalogFixture(
                  catalog, home, "EMPTY.QX7",
                  {{"-BACKUP", -1, {{"=1+2", "=HYPERLINK(\"http://x\",\"y\")"}, {"+CMD.EXE", ""}}},
                   {"@HOME", 0, {{"-FILE.TXT", "@SUM(1,2)"}, {"@LIST.TXT", "+1"}}},
                   {"PLAIN", 360, {{"SAFE.TXT", "a=b, -c"}}}})
                  .ok());
  catalog.Close();
  const auto csv = Quill({"export", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.errors;
  // Free space -1 becomes an empty cell and 0 stays 0. A cell starting with =, +, - or @ gets a
  // leading apostrophe and is quoted. "a=b, -c" is quoted only for its comma, since = is not its
  // first character.
  EXPECT_EQ(csv.output,
            "disk,free_k,file,comment\r\n"
            "\"'-BACKUP\",,\"'=1+2\",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n"
            "\"'-BACKUP\",,\"'+CMD.EXE\",\r\n"
            "\"'@HOME\",0,\"'-FILE.TXT\",\"'@SUM(1,2)\"\r\n"
            "\"'@HOME\",0,\"'@LIST.TXT\",\"'+1\"\r\n"
            "PLAIN,360,SAFE.TXT,\"a=b, -c\"\r\n");
  const auto json = Quill({"export", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.errors;
  // JSON keeps the original text, including the leading characters, and writes -1 free space as
  // null.
  for (const char* exact :
       {"{\"disk\":\"-BACKUP\",\"free_k\":null,",
        "{\"name\":\"=1+2\",\"comment\":\"=HYPERLINK(\\\"http://x\\\",\\\"y\\\")\"}",
        "{\"disk\":\"@HOME\",\"free_k\":0,", "{\"name\":\"@LIST.TXT\",\"comment\":\"+1\"}"})
    EXPECT_NE(json.output.find(exact), std::string::npos) << exact << "\n" << json.output;
}

}  // namespace
}  // namespace qb::shelltest
