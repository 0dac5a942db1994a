// The index file comes from outside. Whatever is at its name (garbage, a
// cut file, another program's database, a schema made to deceive, a value
// too large, a link, a folder), the index never fails the catalog: a file
// that is no index is kept aside under the first free NAME.QXI.Dnn, a new
// index is made, and the notice is given once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "index/collection_index.h"
#include "index/index_schema.h"
#include "index/index_test_support.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using test::CatalogEntryOf;
using test::MakeSampleDisk;
using test::OpenIndex;
using test::SampleDisk;

// Runs SQL on the file with SQLite's ordinary settings, as a user's sqlite3
// or another program would.
void RawSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// An index holding one disk, closed.
void MakeIndexWithADisk(const std::string& home) {
  CollectionIndex index = OpenIndex(home);
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  ASSERT_TRUE(index.ReplaceDisk(a.disk, a.entries).ok());
}

// The new index must work: a disk written is read back current.
void ExpectWorking(CollectionIndex& index) {
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  ASSERT_TRUE(index.ReplaceDisk(b.disk, b.entries).ok());
  Result<IndexView> view = index.View({CatalogEntryOf(b)});
  ASSERT_TRUE(view.ok());
  Result<DiskRows> rows = view->ReadDisk(0, true);
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  EXPECT_EQ(rows->entries, b.entries);
}

std::string Notice(const std::string& why, const std::string& kept = "TEST.QXI.D01") {
  return "The index TEST.QXI is damaged: " + why + "; kept as " + kept + ", a new one is made.";
}

std::string TestName(const char* what) {
  std::string name;
  for (const char* p = what; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

struct DamageCase {
  const char* what;
  // Leaves the damaged file at home/TEST.QXI.
  std::function<void(const TempFolder& home)> make;
  const char* reason;
};

const DamageCase kDamageCases[] = {
    {"garbage bytes",
     [](const TempFolder& home) { home.Write("TEST.QXI", std::string(8192, '\x5a')); },
     "file is not a database"},
    {"another program's database",
     [](const TempFolder& home) {
       RawSql(home / "TEST.QXI", "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x')");
     },
     "it is not an index of this program"},
    {"a newer version's index",
     [](const TempFolder& home) {
       MakeIndexWithADisk(home.path());
       RawSql(home / "TEST.QXI", "PRAGMA user_version = 99");
     },
     "a newer version of the program made it"},
    {"a view named like a table",
     [](const TempFolder& home) {
       MakeIndexWithADisk(home.path());
       RawSql(home / "TEST.QXI",
              "DROP TABLE byte_runs; CREATE VIEW byte_runs AS SELECT disk, position, "
              "0 AS file_offset, 0 AS image_offset, 1 AS length FROM entries");
     },
     "it holds a view that is not the index's"},
    {"a trigger named like a table",
     [](const TempFolder& home) {
       MakeIndexWithADisk(home.path());
       RawSql(home / "TEST.QXI",
              "CREATE TRIGGER entries AFTER INSERT ON disks BEGIN DELETE FROM entries; END");
     },
     "it holds a trigger that is not the index's"},
    {"an extra column",
     [](const TempFolder& home) {
       MakeIndexWithADisk(home.path());
       RawSql(home / "TEST.QXI", "ALTER TABLE entries ADD COLUMN extra TEXT");
     },
     "its table entries is not as the program makes it"},
    {"a table missing",
     [](const TempFolder& home) {
       MakeIndexWithADisk(home.path());
       RawSql(home / "TEST.QXI", "DROP TABLE bad_sectors");
     },
     "its table bad_sectors is missing"},
    {"a folder at its name", [](const TempFolder& home) { home.MakeFolder("TEST.QXI"); },
     "it is not a plain file"},
};

class IndexDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(IndexDamageTest, IsKeptAsideAndANewIndexIsMade) {
  const DamageCase& c = GetParam();
  TempFolder home;
  c.make(home);
  const bool folder = std::filesystem::is_directory(home / "TEST.QXI");
  const std::string before = folder ? "" : ReadAll(home / "TEST.QXI");
  {
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened->notice, Notice(c.reason));
    ExpectWorking(opened->index);
  }
  // Kept as it was, beside the new index; said once.
  if (folder) {
    EXPECT_TRUE(std::filesystem::is_directory(home / "TEST.QXI.D01"));
  } else {
    EXPECT_EQ(ReadAll(home / "TEST.QXI.D01"), before);
  }
  CollectionIndex again = OpenIndex(home.path());
  EXPECT_TRUE(again.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Files, IndexDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& testInfo) { return TestName(testInfo.param.what); });

// A file of the first version, as that version made it: opened, it gets
// the folder columns and keeps its rows, which are stale (their keys were of
// a list's names alone) and readable.
TEST(IndexDamageTest, AnIndexOfTheFirstVersionIsBroughtUpToDateWithItsRows) {
  TempFolder home;
  std::string sql;
  for (const SchemaObject& object : SchemaObjects(1))
    if (!object.sql.empty()) sql += std::string(object.sql) + ";\n";
  sql += "PRAGMA application_id = " + std::to_string(kIndexApplicationId) +
         "; PRAGMA user_version = 1; PRAGMA journal_mode = WAL;"
         "INSERT INTO disks (name, fingerprint, entry_count, source_path, source_kind, read_time, "
         "program_version, hashed) VALUES ('OLD', 77, 0, '/floppies/old', 'folder', 1, '7.00', 0)";
  RawSql(home / "TEST.QXI", sql);
  {
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened->notice, "");
    Result<IndexView> view = opened->index.View({{"OLD", Fingerprint{77}}});
    ASSERT_TRUE(view.ok());
    Result<DiskRows> rows = view->ReadDisk(0);
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_EQ(rows->disk.sourcePath, "/floppies/old");
    EXPECT_EQ(rows->disk.sourceDevice, std::nullopt);
    ExpectWorking(opened->index);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((home / "TEST.QXI").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* version = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(version, 0), kIndexSchemaVersion);
  sqlite3_finalize(version);
  sqlite3_close(db);
}

TEST(IndexDamageTest, AMissingIndexIsMadeAndAnEmptyFileBecomesOne) {
  TempFolder home;
  {
    CollectionIndex index = OpenIndex(home.path());
    ExpectWorking(index);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(home / "TEST.QXI"));
  TempFolder other;
  other.Write("TEST.QXI", "");
  CollectionIndex index = OpenIndex(other.path());
  ExpectWorking(index);
  EXPECT_FALSE(std::filesystem::exists(other / "TEST.QXI.D01"));
}

TEST(IndexDamageTest, TheKeptNameIsTheFirstFreeAndNoFileIsWrittenOver) {
  TempFolder home;
  home.Write("TEST.QXI.D01", "older damage");
  home.Write("TEST.QXI", "garbage, not a database, at all, far from it ........");
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->notice, Notice("file is not a database", "TEST.QXI.D02"));
  EXPECT_EQ(ReadAll(home / "TEST.QXI.D01"), "older damage");
  // Every name taken: the catalog goes on without an index, nothing is lost.
  TempFolder full;
  full.Write("TEST.QXI", "garbage, not a database, at all, far from it ........");
  for (int n = 1; n <= 99; ++n)
    full.Write("TEST.QXI.D" + std::string(n < 10 ? "0" : "") + std::to_string(n), "x");
  Result<CollectionIndex::Opened> refused = CollectionIndex::Open(full.path(), "TEST.QX7");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kIndexFailed);
  EXPECT_EQ(refused.error().message,
            "The index TEST.QXI is damaged: file is not a database; it could not be kept aside "
            "(every name up to .D99 is taken).");
  EXPECT_EQ(ReadAll(full / "TEST.QXI"), "garbage, not a database, at all, far from it ........");
}

TEST(IndexDamageTest, ALinkAtTheIndexNameIsNeverWrittenThrough) {
  TempFolder home;
  TempFolder elsewhere;
  const std::string target = elsewhere.Write("precious.db", "the user's own file");
  ASSERT_EQ(::symlink(target.c_str(), (home / "TEST.QXI").c_str()), 0);
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened->notice, Notice("it is not a plain file"));
  ExpectWorking(opened->index);
  EXPECT_EQ(ReadAll(target), "the user's own file");
  EXPECT_TRUE(std::filesystem::is_symlink(home / "TEST.QXI.D01"));
  EXPECT_FALSE(std::filesystem::is_symlink(home / "TEST.QXI"));
}

// A disk of many entries, so that its rows fill pages after the schema's.
SampleDisk BigDisk() {
  SampleDisk big = MakeSampleDisk("BIG", 4);
  for (int k = 0; k < 3000; ++k) big.entries.push_back(big.entries[0]);
  big.disk.fingerprint = ListFingerprint("BIG", test::ListNames(big.entries));
  return big;
}

// Reads every record and entry as the catalog {ALPHA, BIG} asks for them;
// the first failure.
Status ReadEverything(CollectionIndex& index) {
  Result<IndexView> view =
      index.View({CatalogEntryOf(MakeSampleDisk("ALPHA", 1)), CatalogEntryOf(BigDisk())});
  QB_TRY(view);
  QB_TRY(view->ReadDisks());
  QB_TRY_ASSIGN(EntryScan scan, view->ScanEntries());
  ScannedEntry entry;
  for (;;) {
    QB_TRY_ASSIGN(const bool more, scan.Next(entry));
    if (!more) return Ok();
  }
}

// Damage the open does not look for (it reads only the schema) shows on the
// read that meets it; SetAside then does what the open would have done.
struct ReadDamageCase {
  const char* what;
  std::function<void(const TempFolder& home)> make;
};

const ReadDamageCase kReadDamageCases[] = {
    {"a text far too long",
     [](const TempFolder& home) {
       RawSql(home / "TEST.QXI", "UPDATE entries SET path = printf('%.*c', 2000000, 'x')");
     }},
    {"a text beyond its bound",
     [](const TempFolder& home) {
       RawSql(home / "TEST.QXI", "UPDATE disks SET source_path = printf('%.*c', 5000, 'x')");
     }},
    {"a value of the wrong kind",
     [](const TempFolder& home) { RawSql(home / "TEST.QXI", "UPDATE entries SET sha1 = 'zz'"); }},
    {"an entry missing from a list",
     [](const TempFolder& home) {
       RawSql(home / "TEST.QXI", "DELETE FROM entries WHERE position = 1");
     }},
    {"an entry beyond a list",
     [](const TempFolder& home) { RawSql(home / "TEST.QXI", "UPDATE disks SET entry_count = 2"); }},
    {"a cut file",
     [](const TempFolder& home) {
       {
         CollectionIndex index = OpenIndex(home.path());
         const SampleDisk big = BigDisk();
         ASSERT_TRUE(index.ReplaceDisk(big.disk, big.entries).ok());
       }
       const auto size = std::filesystem::file_size(home / "TEST.QXI");
       std::filesystem::resize_file(home / "TEST.QXI", size / 2);
     }},
};

class IndexReadDamageTest : public ::testing::TestWithParam<ReadDamageCase> {};

TEST_P(IndexReadDamageTest, IsToldAsDamageAndSetAside) {
  const ReadDamageCase& c = GetParam();
  TempFolder home;
  MakeIndexWithADisk(home.path());
  {
    CollectionIndex index = OpenIndex(home.path());
    ASSERT_TRUE(ReadEverything(index).ok()) << "whole before the damage";
  }
  c.make(home);
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  CollectionIndex& index = opened->index;
  std::string notice = opened->notice;
  if (notice.empty()) {
    Status read = ReadEverything(index);
    ASSERT_FALSE(read.ok()) << c.what << ": read whole";
    EXPECT_EQ(read.error().code, kIndexDamaged) << read.error().message;
    EXPECT_EQ(read.error().message.rfind("The index TEST.QXI is damaged: ", 0), 0u)
        << read.error().message;
    Result<std::string> setAside = index.SetAside(read.error());
    ASSERT_TRUE(setAside.ok()) << setAside.error().message;
    notice = *setAside;
  }
  EXPECT_EQ(notice.rfind("The index TEST.QXI is damaged: ", 0), 0u) << notice;
  EXPECT_NE(notice.find("; kept as TEST.QXI.D01, a new one is made."), std::string::npos) << notice;
  EXPECT_TRUE(std::filesystem::exists(home / "TEST.QXI.D01"));
  ExpectWorking(index);
}

INSTANTIATE_TEST_SUITE_P(Files, IndexReadDamageTest, ::testing::ValuesIn(kReadDamageCases),
                         [](const auto& testInfo) { return TestName(testInfo.param.what); });

}  // namespace
}  // namespace qb

namespace qb {
namespace {

TEST(IndexDamageTest, TwoProgramsMeetingOneDamageSetItAsideOnce) {
  TempFolder home;
  MakeIndexWithADisk(home.path());
  RawSql(home / "TEST.QXI", "UPDATE entries SET sha1 = 'zz'");
  CollectionIndex first = OpenIndex(home.path());
  CollectionIndex second = OpenIndex(home.path());
  Status firstRead = ReadEverything(first);
  ASSERT_FALSE(firstRead.ok());
  Result<std::string> firstNotice = first.SetAside(firstRead.error());
  ASSERT_TRUE(firstNotice.ok());
  EXPECT_NE(firstNotice->find("kept as TEST.QXI.D01"), std::string::npos);
  ExpectWorking(first);
  // The second program still reads the file it opened, now kept aside; it
  // meets the damage there and takes the new index as it is.
  Status secondRead = ReadEverything(second);
  ASSERT_FALSE(secondRead.ok());
  Result<std::string> secondNotice = second.SetAside(secondRead.error());
  ASSERT_TRUE(secondNotice.ok()) << secondNotice.error().message;
  EXPECT_EQ(*secondNotice, "");
  EXPECT_FALSE(std::filesystem::exists(home / "TEST.QXI.D02"));
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  Result<IndexView> view = second.View({CatalogEntryOf(b)});
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(view->states(), std::vector<DiskState>{DiskState::kCurrent});
}

// Damage SQLite's reads and writes do not notice: rows stored out of their
// key's order (made here by storing them under a reversed key and giving the
// table its own text back). A delete then misses rows, a write keeps them,
// and neither fails; the write that meets it is told as damage and nothing
// of it stays.
void PutRowsOutOfTheirKeysOrder(const TempFolder& home) {
  MakeIndexWithADisk(home.path());
  const std::string asStored = "PRIMARY KEY (disk, position, file_offset)";
  const std::string reversed = "PRIMARY KEY (disk DESC, position, file_offset)";
  const auto giveKey = [&](const std::string& from, const std::string& to) {
    RawSql(home / "TEST.QXI",
           "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
           "replace(sql, '" +
               from + "', '" + to + "') WHERE name = 'byte_runs'");
  };
  giveKey(asStored, reversed);
  // Runs left by disks deleted by hand, under the ids the next disks take.
  RawSql(home / "TEST.QXI",
         "CREATE TEMP TABLE kept AS SELECT * FROM byte_runs; DELETE FROM byte_runs; "
         "INSERT INTO byte_runs SELECT * FROM kept; INSERT INTO byte_runs VALUES "
         "(2, 0, 0, 777, 1), (2, 1, 0, 777, 1), (3, 0, 0, 777, 1), (3, 1, 0, 777, 1)");
  giveKey(reversed, asStored);
}

TEST(IndexDamageTest, RowsOutOfTheirKeysOrderAreToldByTheWriteThatMeetsThem) {
  TempFolder home;
  PutRowsOutOfTheirKeysOrder(home);
  CollectionIndex index = OpenIndex(home.path());
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  const Status written = index.ReplaceDisk(b.disk, b.entries);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, kIndexDamaged);
  EXPECT_EQ(written.error().message,
            "The index TEST.QXI is damaged: its rows do not read back as written.");
  Result<std::string> notice = index.SetAside(written.error());
  ASSERT_TRUE(notice.ok()) << notice.error().message;
  EXPECT_EQ(*notice, Notice("its rows do not read back as written"));
  ExpectWorking(index);
}

// In a run of many disks, the disk whose write meets the damage ends the
// run: it takes no more disks and nothing of it stays.
TEST(IndexDamageTest, AWriteMeetingDamageInARunEndsTheRunWithNothingOfItKept) {
  TempFolder home;
  PutRowsOutOfTheirKeysOrder(home);
  CollectionIndex index = OpenIndex(home.path());
  const SampleDisk a = MakeSampleDisk("ALPHA", 1);
  const SampleDisk b = MakeSampleDisk("BETA", 2);
  const SampleDisk c = MakeSampleDisk("GAMMA", 3);
  {
    Result<IndexWriteRun> run = index.BeginRun();
    ASSERT_TRUE(run.ok());
    const Status met = run->Add(b.disk, b.entries);
    ASSERT_FALSE(met.ok());
    EXPECT_EQ(met.error().code, kIndexDamaged);
    const Status after = run->Add(c.disk, c.entries);
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().message, "The index write has ended.");
    EXPECT_FALSE(run->Commit().ok());
  }
  Result<IndexView> view = index.View({CatalogEntryOf(a), CatalogEntryOf(b), CatalogEntryOf(c)});
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(view->states(),
            (std::vector<DiskState>{DiskState::kCurrent, DiskState::kAbsent, DiskState::kAbsent}));
}

}  // namespace
}  // namespace qb
