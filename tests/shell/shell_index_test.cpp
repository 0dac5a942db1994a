// The collection index from the shell: add fills it, export --full and
// info --json show it as the FAT tools and the archivers read the same
// diskettes, rows not current for the catalog's lists are never shown,
// index refills rows, repair carries them, add --each takes a whole shelf.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "reading/archive_fixtures.h"
#include "shell/shell_test_support.h"
#include "support/image_tools.h"
#include "support/temp_folder.h"

namespace qb::shelltest {
namespace {

using test::ToolFile;
using test::ToolFiles;
using test::ToolOutput;

// One CSV record per line (no field of these tests holds a line break).
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (std::string line : Lines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          fields.back() += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// A text as export writes it into a CSV cell: one a spreadsheet would take
// for a formula starts with an apostrophe (a real diskette names files
// "@MENU").
std::string AsCsvCell(const std::string& text) {
  return !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos ? "'" + text
                                                                                     : text;
}

class ShellIndexTest : public ShellTest {
 protected:
  // export --format csv --full, by disk: the rows of its files.
  std::map<std::string, std::vector<std::vector<std::string>>> FullCsv() const {
    const testing::RunResult run = Quill({"export", "--format", "csv", "--full"});
    EXPECT_EQ(run.status, 0) << run.errors;
    std::map<std::string, std::vector<std::vector<std::string>>> disks;
    const auto rows = CsvRows(run.output);
    EXPECT_FALSE(rows.empty());
    if (rows.empty()) return disks;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"disk", "free_k", "file", "comment", "path",
                                                 "long_name", "size", "date", "attributes",
                                                 "archive", "crc32", "md5", "sha1", "bad"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].size(), 14u) << i;
      disks[rows[i][0]].push_back(rows[i]);
    }
    return disks;
  }

  std::string CopyRealDisk(const std::string& name) const {
    const std::string copy = temp / name;
    std::filesystem::copy_file(std::string(QB_REALDISKS_DIR) + "/" + name, copy);
    return copy;
  }
};

// Files: each file row of export --full and each file of info --json is
// the file the FAT tools read at its path: size, date, attributes and long
// name; on a made image with folders and long names and on the two real
// diskettes.
TEST_F(ShellIndexTest, FilesAsTheToolsReadThem) {
  const std::string made = MakeImage("made.img", "MADE",
                                     {{"README.TXT", "read me\n"},
                                      {"Long File Name.txt", std::string(3000, 'x')},
                                      {"Sub Folder/Café menu.doc", "u"},
                                      {"Sub Folder/Deeper/Another long one.text", "yy"},
                                      {"Sub Folder/plain.c", "int main;"}});
  ASSERT_EQ(
      fattest::Sh("mattrib -i " + fattest::Quote(made) + " +r +h ::README.TXT && mattrib -i " +
                  fattest::Quote(made) + " +s '::Sub Folder/plain.c'"),
      0);
  struct Case {
    std::string image;
    std::string disk;
  };
  const std::vector<Case> cases = {{made, "MADE"},
                                   {CopyRealDisk("freedos722.img"), "FREEDOS"},
                                   {CopyRealDisk("kolibri.img"), "KOLIBRI"}};
  for (const Case& c : cases) {
    const testing::RunResult added = Quill({"add", "--quiet", "--label-from-name", c.image});
    ASSERT_EQ(added.status, 0) << added.errors;
  }
  const auto csv = FullCsv();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    const std::map<std::string, ToolFile> tools = ToolFiles(c.image);
    ASSERT_EQ(csv.count(c.disk), 1u);
    const auto& rows = csv.at(c.disk);
    EXPECT_GT(rows.size(), 3u);
    for (const auto& row : rows) {
      SCOPED_TRACE(row[4]);
      const auto tool = tools.find(row[4]);
      ASSERT_NE(tool, tools.end());
      EXPECT_EQ(row[2],
                AsCsvCell(tool->second.shortPath.substr(tool->second.shortPath.rfind('\\') + 1)));
      EXPECT_EQ(row[5], AsCsvCell(tool->second.longName));
      EXPECT_EQ(row[6], std::to_string(tool->second.size));
      EXPECT_EQ(row[7], tool->second.stamp);
      EXPECT_EQ(row[8], tool->second.attributes);
      EXPECT_EQ(row[9], "");
    }
    const testing::RunResult info = Quill({"info", "--json", c.disk});
    ASSERT_EQ(info.status, 0) << info.errors;
    const std::vector<std::string> files = JsonLines(
        info.output, "d['files']", {"path", "long_name", "size", "date", "attributes", "archive"});
    EXPECT_EQ(files.size(), rows.size());
    for (const std::string& line : files) {
      std::vector<std::string> parts;
      std::istringstream in(line);
      for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
      ASSERT_EQ(parts.size(), 6u) << line;
      const auto tool = tools.find(parts[0]);
      ASSERT_NE(tool, tools.end()) << parts[0];
      EXPECT_EQ(parts[1], tool->second.longName.empty() ? "~" : tool->second.longName);
      EXPECT_EQ(parts[2], std::to_string(tool->second.size));
      EXPECT_EQ(parts[3], tool->second.stamp);
      EXPECT_EQ(parts[4], tool->second.attributes);
      EXPECT_EQ(parts[5], "~");
    }
  }
  // The source: where the diskette was read from, what it is.
  const std::vector<std::string> source = JsonLines(
      Quill({"info", "--json", "MADE"}).output, "[d['source']]", {"path", "kind", "image_size"});
  EXPECT_EQ(source, (std::vector<std::string>{made + "\traw\t" +
                                              std::to_string(std::filesystem::file_size(made))}));
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
  return parts;
}

// Members: archives with folders made by zip and jlha; each member's row
// holds its stored path, size and archive, and info its compressed size,
// method and CRC, as unzip -Z and lha v list them.
TEST_F(ShellIndexTest, MembersAsTheArchiversListThem) {
  ASSERT_EQ(test::RunIn(temp.path(),
                        "mkdir -p arch/docs/deeper && cd arch && printf 'hello hello hello\\n' > "
                        "readme.txt && seq 1 3000 > docs/numbers.txt && echo x > 'docs/Long "
                        "member.text' && seq 5 9 > docs/deeper/five.txt && zip -qr T.ZIP "
                        "readme.txt docs && jlha a T.LZH readme.txt docs >/dev/null 2>&1"),
            0);
  const std::string arch = temp / "arch";
  const std::string image =
      MakeImage("arch.img", "ARCH",
                {{"T.ZIP", ReadWhole(arch + "/T.ZIP")}, {"SUB/T.LZH", ReadWhole(arch + "/T.LZH")}});
  const testing::RunResult added = Quill({"add", "--quiet", "--archives", image});
  ASSERT_EQ(added.status, 0) << added.errors;
  // name, size, compressed size, method and CRC as the archivers list them
  std::vector<std::string> listed;
  for (const std::string& line :
       Lines(ToolOutput("unzip -Z -v " + fattest::Quote(arch + "/T.ZIP") +
                        " | awk '/^Central directory entry/{getline;getline;getline;n=$0;sub(/^  "
                        "/,\"\",n)} /uncompressed size:/{u=$3} /  compressed size:/{c=$3} "
                        "/compression method:/{m=$3} /32-bit CRC/{k=$5; print "
                        "n\"\\t\"u\"\\t\"c\"\\t\"m\"\\t\"k}'"))) {
    const auto p = Split(line);
    ASSERT_EQ(p.size(), 5u) << line;
    // (the CRC comes before the sizes in unzip's block)
    listed.push_back("\\T.ZIP\t" + p[0]);
  }
  for (const std::string& line : Lines(ToolOutput("lha v " + fattest::Quote(arch + "/T.LZH") +
                                                  " | awk '/^\\[/ && $5 != \"-lhd-\" {print}'"))) {
    std::istringstream in(line);
    std::string kind, packed, size, ratio, method, crc, month, day, year, name;
    in >> kind >> packed >> size >> ratio >> method >> crc >> month >> day >> year;
    std::getline(in, name);
    name.erase(0, 1);
    listed.push_back("\\SUB\\T.LZH\t" + name);
  }
  ASSERT_EQ(listed.size(), 10u);  // six in the ZIP (its folders too), four in the LZH
  // export --full: each member under its archive, by its stored path.
  std::vector<std::string> exported;
  const auto csv = FullCsv();
  ASSERT_EQ(csv.count("ARCH"), 1u);
  for (const auto& row : csv.at("ARCH")) {
    if (row[9].empty()) continue;
    std::string path = row[4];
    std::replace(path.begin(), path.end(), '\\', '/');
    exported.push_back(row[9] + "\t" + path);
  }
  EXPECT_EQ(exported, listed);
  // info --json: the member's own figures, as each archiver gives them.
  std::vector<std::string> ours;
  for (const std::string& line : JsonLines(
           Quill({"info", "--json", "ARCH"}).output, "[f for f in d['files'] if f['archive']]",
           {"archive", "path", "size", "compressed_size", "method", "crc"})) {
    auto p = Split(line);
    ASSERT_EQ(p.size(), 6u) << line;
    std::replace(p[1].begin(), p[1].end(), '\\', '/');
    ours.push_back(p[0] + "\t" + p[1] + "\t" + p[2] + "\t" + p[3] + "\t" + p[4] + "\t" + p[5]);
  }
  std::vector<std::string> theirs;
  for (const std::string& line : Lines(ToolOutput(
           "unzip -Z -v " + fattest::Quote(arch + "/T.ZIP") +
           " | awk '/^Central directory entry/{getline;getline;getline;n=$0;sub(/^  "
           "/,\"\",n)} /compression method:/{m=$3} /32-bit CRC/{k=$5} /  compressed "
           "size:/{c=$3} /uncompressed size:/{print n\"\\t\"$3\"\\t\"c\"\\t\"m\"\\t\"k}'"))) {
    auto p = Split(line);
    ASSERT_EQ(p.size(), 5u) << line;
    const std::string method = p[3] == "deflated" ? "deflate" : p[3] == "none" ? "store" : p[3];
    theirs.push_back("\\T.ZIP\t" + p[0] + "\t" + p[1] + "\t" + p[2] + "\t" + method + "\t" + p[4]);
  }
  for (const std::string& line : Lines(ToolOutput("lha v " + fattest::Quote(arch + "/T.LZH") +
                                                  " | awk '/^\\[/ && $5 != \"-lhd-\" {print}'"))) {
    std::istringstream in(line);
    std::string kind, packed, size, ratio, method, crc, month, day, year, name;
    in >> kind >> packed >> size >> ratio >> method >> crc >> month >> day >> year;
    std::getline(in, name);
    name.erase(0, 1);
    theirs.push_back("\\SUB\\T.LZH\t" + name + "\t" + size + "\t" + packed + "\t" +
                     method.substr(1, 3) + "\t" + crc);
  }
  EXPECT_EQ(ours, theirs);
}

// Rows not current for the catalog's list are never shown: a list another
// program rewrote, a missing index, a damaged one (set aside once, with its
// notice, and the export that met it ends with status 2); index reads the
// diskette again and fills them, and refuses a diskette whose list is no
// longer the catalog's.
TEST_F(ShellIndexTest, RowsShownOnlyWhileCurrent) {
  const std::string image = MakeImage("a.img", "ALPHA", {{"ONE.TXT", "1"}, {"SUB/TWO.TXT", "22"}});
  ASSERT_EQ(Quill({"add", "--quiet", image}).status, 0);
  const auto fullRows = [&] {
    std::vector<std::string> paths;
    const auto csv = FullCsv();
    const auto disk = csv.find("ALPHA");
    if (disk == csv.end()) return paths;
    for (const auto& row : disk->second) paths.push_back(row[2] + "=" + row[4] + "," + row[6]);
    return paths;
  };
  const std::vector<std::string> current{"ONE.TXT=\\ONE.TXT,1", "TWO.TXT=\\SUB\\TWO.TXT,2"};
  EXPECT_EQ(fullRows(), current);

  // Another program rewrites the list in place: a name changes.
  const std::string catalog = home + "/EMPTY.QX7";
  std::string bytes = ReadWhole(catalog);
  const std::size_t at = bytes.find("TWO.TXT");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 3, "TOO");
  { std::ofstream(catalog, std::ios::binary) << bytes; }
  const std::vector<std::string> empty{"ONE.TXT=,", "TOO.TXT=,"};
  EXPECT_EQ(fullRows(), empty);
  EXPECT_EQ(Quill({"info", "ALPHA"}).status, 1);
  // index: the diskette no longer holds that list; nothing changes.
  testing::RunResult indexed = Quill({"index", "ALPHA"});
  EXPECT_EQ(indexed.status, 1);
  EXPECT_NE(indexed.errors.find("no longer holds the catalog's list"), std::string::npos)
      << indexed.errors;
  EXPECT_EQ(fullRows(), empty);
  // The list put back: the old rows are current again.
  bytes.replace(at, 3, "TWO");
  { std::ofstream(catalog, std::ios::binary) << bytes; }
  EXPECT_EQ(fullRows(), current);

  // A missing index: nothing shown; index fills it from where it was read.
  std::filesystem::remove(home + "/EMPTY.QXI");
  std::filesystem::remove(home + "/EMPTY.QXI-wal");
  std::filesystem::remove(home + "/EMPTY.QXI-shm");
  EXPECT_EQ(fullRows(), (std::vector<std::string>{"ONE.TXT=,", "TWO.TXT=,"}));
  indexed = Quill({"index"});
  EXPECT_EQ(indexed.status, 1);  // where ALPHA was read from went with the index
  ASSERT_EQ(Quill({"add", "--quiet", "--replace", image}).status, 0);
  EXPECT_EQ(fullRows(), current);
  indexed = Quill({"index", "alpha"});
  EXPECT_EQ(indexed.status, 0) << indexed.errors;
  EXPECT_EQ(fullRows(), current);

  // A damaged index: set aside with its notice, once; the catalog goes on.
  std::filesystem::remove(home + "/EMPTY.QXI-wal");
  std::filesystem::remove(home + "/EMPTY.QXI-shm");
  { std::ofstream(home + "/EMPTY.QXI", std::ios::binary) << std::string(4096, 'x'); }
  const testing::RunResult damaged = Quill({"export", "--format", "csv", "--full"});
  EXPECT_EQ(damaged.status, 2);
  EXPECT_NE(damaged.errors.find("The index EMPTY.QXI is damaged: "), std::string::npos)
      << damaged.errors;
  EXPECT_NE(damaged.errors.find("; kept as EMPTY.QXI.D01, a new one is made."), std::string::npos)
      << damaged.errors;
  EXPECT_TRUE(std::filesystem::exists(home + "/EMPTY.QXI.D01"));
  const testing::RunResult after = Quill({"export", "--format", "csv", "--full"});
  EXPECT_EQ(after.errors,
            "quillbox export: 1 disk(s) without current rows in the index (0 out of date, 1 not "
            "indexed): their files' --full fields are empty; quillbox index fills them\n");
  EXPECT_EQ(fullRows(), (std::vector<std::string>{"ONE.TXT=,", "TWO.TXT=,"}));
  // Without --full the export is as it always was: four columns.
  const std::vector<std::string> plain = Lines(Quill({"export", "--format", "csv"}).output);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0], "disk,free_k,file,comment\r");
  for (const std::string& line : plain) EXPECT_EQ(std::count(line.begin(), line.end(), ','), 3);
}

// A catalog of more entries than the index is read ahead in at once, with a
// stale and an absent disk between current ones: every row of the CSV and
// of the JSON is its own entry's, across every batch and disk boundary.
TEST_F(ShellIndexTest, FullExportOfALargeCatalogKeepsEachRowWithItsEntry) {
  const bench::ReferenceFiles files{temp / "names.txt", temp / "comments.txt", temp / "cells.txt"};
  ASSERT_TRUE(bench::WriteBenchCatalog(home, {5, 2500, 10, 7}, files).ok());
  ASSERT_TRUE(bench::WriteBenchIndex(home));
  const std::vector<CataloguedDisk> disks = Disks("BENCH.QX7");
  ASSERT_EQ(disks.size(), 5u);
  const std::string index = fattest::Quote(home + "/BENCH.QXI");
  const std::string stale = disks[1].name;
  const std::string absent = disks[3].name;
  ASSERT_EQ(
      fattest::Sh("sqlite3 " + index + " \"UPDATE disks SET fingerprint = fingerprint + 1 " +
                  "WHERE name = '" + stale + "'; DELETE FROM entries WHERE disk = (SELECT id " +
                  "FROM disks WHERE name = '" + absent + "'); DELETE FROM disks WHERE name = '" +
                  absent + "'\""),
      0);
  // What the index holds of each disk, by position: path, long name, size.
  std::map<std::string, std::vector<std::vector<std::string>>> stored;
  for (const std::string& line :
       Lines(ToolOutput("sqlite3 -readonly -separator '|' " + index +
                        " \"SELECT d.name, e.path, ifnull(e.long_name, ''), e.size FROM entries e "
                        "JOIN disks d ON e.disk = d.id ORDER BY d.name, e.position\""))) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == '|') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    ASSERT_EQ(fields.size(), 4u) << line;
    stored[fields[0]].push_back({fields[1], fields[2], fields[3]});
  }
  ASSERT_EQ(stored[stale].size(), 2500u);  // there, but not for this list
  ASSERT_EQ(stored.count(absent), 0u);

  // The JSON paths in file order: the stored path, or null where not current.
  std::vector<std::string> jsonPaths;
  const auto csv = FullCsv();
  ASSERT_EQ(csv.size(), 5u);
  for (const CataloguedDisk& disk : disks) {
    const auto rows = csv.find(disk.name);
    ASSERT_NE(rows, csv.end()) << disk.name;
    ASSERT_EQ(rows->second.size(), 2500u) << disk.name;
    const bool current = disk.name != stale && disk.name != absent;
    for (std::size_t k = 0; k < rows->second.size(); ++k) {
      const std::vector<std::string>& row = rows->second[k];
      if (!current) {
        EXPECT_EQ(row[4] + row[5] + row[6] + row[7] + row[8], "") << disk.name << " " << k;
        jsonPaths.push_back("null");
        continue;
      }
      const std::vector<std::string>& entry = stored[disk.name][k];
      EXPECT_EQ((std::vector<std::string>{row[4], row[5], row[6]}), entry) << disk.name << " " << k;
      // The catalog's name is the path's last part.
      EXPECT_EQ(row[4].substr(row[4].rfind('\\') + 1), row[2]) << disk.name << " " << k;
      std::string quoted = "\"";
      for (const char c : entry[0]) quoted += c == '\\' ? "\\\\" : std::string(1, c);
      jsonPaths.push_back(quoted + "\"");
    }
  }
  const testing::RunResult json = Quill({"export", "--format", "json", "--full"});
  ASSERT_EQ(json.status, 0) << json.errors;
  std::vector<std::string> exported;
  // A file's path follows its comment (a disk's source has a path too).
  const std::string key = ",\"path\":";
  for (std::size_t at = json.output.find(key); at != std::string::npos;
       at = json.output.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    exported.push_back(
        json.output.substr(start, json.output.find(",\"long_name\"", start) - start));
  }
  EXPECT_EQ(exported, jsonPaths);
}

// add --each: every diskette the shelf finds below the folders, in its path
// order; repair carries the rows of the disks it keeps.
TEST_F(ShellIndexTest, AddEachAndRepairKeepRows) {
  std::filesystem::create_directories(temp / "shelf/a");
  std::filesystem::create_directories(temp / "shelf/b");
  MakeImage("shelf/b/second.img", "SECOND", {{"B.TXT", "b"}});
  MakeImage("shelf/a/first.img", "FIRST", {{"A.TXT", "a"}});
  temp.Write("shelf/c/third/.volume-label", "THIRD\n");
  temp.Write("shelf/c/third/C.TXT", "c");
  temp.Write("shelf/notes.txt", "not a diskette");
  const testing::RunResult added = Quill({"add", "--quiet", "--each", temp / "shelf"});
  EXPECT_EQ(added.status, 0) << added.errors;
  EXPECT_EQ(Lines(Quill({"list"}).output),
            (std::vector<std::string>{"FIRST\t1423\t1", "SECOND\t1423\t1", "THIRD\t?\t1"}));
  const auto csv = FullCsv();
  EXPECT_EQ(csv.at("THIRD").at(0).at(4), "\\C.TXT");
  const std::vector<std::string> source =
      JsonLines(Quill({"info", "--json", "THIRD"}).output, "[d['source']]", {"path", "kind"});
  EXPECT_EQ(source, (std::vector<std::string>{temp / "shelf/c/third" + "\tfolder"}));

  const testing::RunResult repaired = Quill({"repair", "COPY"});
  ASSERT_EQ(repaired.status, 0) << repaired.errors;
  const testing::RunResult copied =
      Quill({"export", "--catalog", "COPY", "--format", "csv", "--full"});
  EXPECT_NE(copied.output.find("FIRST,1423,A.TXT,,\\A.TXT,,1,"), std::string::npos)
      << copied.output;
}

// index takes a diskette from the shelf when where it was read from is gone
// or holds another diskette, or when the index does not know where it was
// read from: by its label, or by its file name when it has none. Without a
// shelf such a disk is reported and left as it was; a shelf diskette whose
// list is not the catalog's changes nothing.
TEST_F(ShellIndexTest, IndexFindsDiskettesOnTheShelf) {
  namespace fs = std::filesystem;
  const std::string shelf = temp / "shelf";
  fs::create_directories(shelf + "/deep/er");
  struct Case {
    std::string disk;
    std::string catalog;
    std::string image;  // as added
    bool labelled;
    bool indexDropped;         // the index lost before index runs
    std::string moveTo;        // below the shelf
    bool strangerLeft;         // another diskette put where it was read from
    bool listChanged;          // a file added to it on the shelf
    std::string withoutShelf;  // in index's error without --shelf
    int status;                // of index --shelf
    std::string withShelf;     // in its output or error
  };
  const std::vector<Case> cases = {
      {"MOVED", "MOVED", "moved.img", true, false, "deep/er/moved-copy.img", false, false,
       "moved.img: No such file or directory", 0, "(found on the shelf)"},
      {"KEEP", "KEEP", "keep.img", true, false, "keep.img", true, false, "keep.img is STRANGER", 0,
       "(found on the shelf)"},
      {"NONAME", "NONAME", "noname.img", false, true, "deep/noname.img", false, false,
       "not indexed, and where it was read from is not known", 0, "(found on the shelf)"},
      {"CHANGED", "CHANGED", "changed.img", true, true, "changed.img", false, true,
       "not indexed, and where it was read from is not known", 1,
       "no longer holds the catalog's list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    const std::string image =
        MakeImage(c.image, c.labelled ? c.disk : "", {{"A.TXT", "a"}, {"SUB/B.TXT", "bb"}});
    const std::vector<std::string> add = {"add",     "--quiet",           "--catalog",
                                          c.catalog, "--label-from-name", image};
    ASSERT_EQ(Quill(add).status, 0);
    const auto source = [&] {
      const testing::RunResult info = Quill({"info", "--catalog", c.catalog, "--json", c.disk});
      return info.status == 0 ? JsonLines(info.output, "[d['source']]", {"path"})
                              : std::vector<std::string>{"status " + std::to_string(info.status)};
    };
    const std::string moved = shelf + "/" + c.moveTo;
    fs::rename(image, moved);
    if (c.strangerLeft) MakeImage(c.image, "STRANGER", {{"A.TXT", "a"}, {"SUB/B.TXT", "bb"}});
    if (c.listChanged) {
      ASSERT_EQ(fattest::Sh("mcopy -i " + fattest::Quote(moved) + " " +
                            fattest::Quote(temp.Write("new.txt", "new")) + " ::NEW.TXT"),
                0);
    }
    if (c.indexDropped) {
      for (const char* end : {"", "-wal", "-shm"})
        fs::remove(home + "/" + c.catalog + ".QXI" + end);
    }
    const std::vector<std::string> before = source();
    EXPECT_EQ(before, c.indexDropped ? std::vector<std::string>{"status 1"}
                                     : std::vector<std::string>{image});

    const testing::RunResult alone = Quill({"index", "--catalog", c.catalog});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.errors.find(c.disk + ": "), std::string::npos) << alone.errors;
    EXPECT_NE(alone.errors.find(c.withoutShelf), std::string::npos) << alone.errors;
    EXPECT_EQ(source(), before);

    const testing::RunResult shelved =
        Quill({"index", "--catalog", c.catalog, "--shelf", temp / "nowhere", "--shelf", shelf});
    EXPECT_EQ(shelved.status, c.status) << shelved.errors;
    EXPECT_NE((shelved.output + shelved.errors).find(c.withShelf), std::string::npos)
        << shelved.output << shelved.errors;
    EXPECT_EQ(source(), c.status == 0 ? std::vector<std::string>{moved} : before);
    if (c.status == 0) {
      const testing::RunResult csv =
          Quill({"export", "--catalog", c.catalog, "--format", "csv", "--full"});
      EXPECT_NE(csv.output.find(",B.TXT,,\\SUB\\B.TXT,,2,"), std::string::npos) << csv.output;
    }
  }
}

}  // namespace
}  // namespace qb::shelltest
