// The journals beside the index. SQLite replays whatever NAME.QXI-wal or
// NAME.QXI-journal it finds when it opens the file first; the index takes
// only its own: a journal of another database is kept aside, byte for byte
// with a copy of the index, and the rows written before it stay; the
// index's own WAL left by a program that stopped is replayed; a live WAL of
// a program that has the index open is left to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "index/collection_index.h"
#include "index/index_schema.h"
#include "index/index_test_support.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using test::CatalogEntryOf;
using test::MakeSampleDisk;
using test::OpenIndex;
using test::SampleDisk;

const std::string kKeptNotice =
    "The index TEST.QXI had a journal it did not write beside it; kept with a copy of the index "
    "as TEST.QXI.D01.";

// Writes each disk into the index of home in a child process that ends
// without closing it, as a program killed after its commits would: its WAL
// and the WAL's index are left beside the index.
void WriteAndStop(const std::string& home, const std::vector<SampleDisk>& disks) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, "TEST.QX7");
    if (!opened.ok()) ::_exit(2);
    for (const SampleDisk& s : disks) {
      if (!opened->index.ReplaceDisk(s.disk, s.entries).ok()) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(fs::file_size(home + "/TEST.QXI-wal"), 0u) << "no WAL left";
}

// Whether the file at path holds exactly bytes (without printing either:
// they are whole database pages).
::testing::AssertionResult Holds(const std::string& path, const std::string& bytes) {
  if (!fs::exists(path)) return ::testing::AssertionFailure() << path << " is missing";
  const std::string found = ReadAll(path);
  if (found == bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << found.size() << " bytes, not the "
                                       << bytes.size() << " bytes found before";
}

// The state of each disk, and whether a current one holds its entries.
std::vector<DiskState> States(CollectionIndex& index, const std::vector<SampleDisk>& disks) {
  std::vector<CatalogDisk> keys;
  for (const SampleDisk& s : disks) keys.push_back(CatalogEntryOf(s));
  Result<IndexView> view = index.View(keys);
  EXPECT_TRUE(view.ok()) << view.error().message;
  if (!view.ok()) return {};
  for (std::size_t k = 0; k < disks.size(); ++k) {
    if (view->states()[k] != DiskState::kCurrent) continue;
    Result<DiskRows> rows = view->ReadDisk(k, true);
    EXPECT_TRUE(rows.ok() && rows->entries == disks[k].entries) << disks[k].disk.name;
  }
  return view->states();
}

// A disk of many entries, so that a few of them fill more of the WAL than
// SQLite lets it grow before it starts it again.
SampleDisk BigDisk(const std::string& name, unsigned seed) {
  SampleDisk big = MakeSampleDisk(name, seed);
  for (int k = 0; k < 3000; ++k) {
    IndexedEntry e = big.entries[0];
    e.shortName = "F" + std::to_string(k) + ".TXT";
    e.path = "\\" + e.shortName;
    big.entries.push_back(e);
  }
  big.disk.fingerprint = ListFingerprint(name, test::ListNames(big.entries));
  return big;
}

struct ForeignWalCase {
  const char* what;
  bool withShm;
};

class ForeignWalTest : public ::testing::TestWithParam<ForeignWalCase> {};

// Another index's WAL (and the index of that WAL) copied beside this one:
// never replayed into it. The rows it held stay, the set as found is kept,
// and the user is told once.
TEST_P(ForeignWalTest, IsKeptAsideWithACopyOfTheIndexAndTheRowsStay) {
  TempFolder home;
  TempFolder other;
  const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
  const SampleDisk beta = MakeSampleDisk("BETA", 2);
  {
    CollectionIndex index = OpenIndex(home.path());
    ASSERT_TRUE(index.ReplaceDisk(alpha.disk, alpha.entries).ok());
  }
  WriteAndStop(other.path(), {beta});
  const std::string wal = ReadAll(other / "TEST.QXI-wal");
  WriteAll(home / "TEST.QXI-wal", wal);
  const std::string shm = GetParam().withShm ? ReadAll(other / "TEST.QXI-shm") : "";
  if (GetParam().withShm) WriteAll(home / "TEST.QXI-shm", shm);
  const std::string index = ReadAll(home / "TEST.QXI");
  {
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened->notice, kKeptNotice);
    EXPECT_EQ(States(opened->index, {alpha, beta}),
              (std::vector<DiskState>{DiskState::kCurrent, DiskState::kAbsent}));
    const SampleDisk gamma = MakeSampleDisk("GAMMA", 3);
    ASSERT_TRUE(opened->index.ReplaceDisk(gamma.disk, gamma.entries).ok());
    EXPECT_EQ(States(opened->index, {alpha, gamma}),
              (std::vector<DiskState>{DiskState::kCurrent, DiskState::kCurrent}));
  }
  EXPECT_TRUE(Holds(home / "TEST.QXI.D01", index));
  EXPECT_TRUE(Holds(home / "TEST.QXI.D01-wal", wal));
  EXPECT_EQ(fs::exists(home / "TEST.QXI.D01-shm"), GetParam().withShm);
  if (GetParam().withShm) {
    EXPECT_TRUE(Holds(home / "TEST.QXI.D01-shm", shm));
  }
  // Said once: the next open finds nothing to keep.
  CollectionIndex again = OpenIndex(home.path());
  EXPECT_EQ(States(again, {alpha}), std::vector<DiskState>{DiskState::kCurrent});
  EXPECT_FALSE(fs::exists(home / "TEST.QXI.D02"));
}

INSTANTIATE_TEST_SUITE_P(Copies, ForeignWalTest,
                         ::testing::Values(ForeignWalCase{"WalAndShm", true},
                                           ForeignWalCase{"WalAlone", false}),
                         [](const auto& testInfo) { return testInfo.param.what; });

// The index's own WAL, left by a program that stopped after its commits,
// is replayed: its rows are there and nothing is set aside; also after
// SQLite has started the WAL again (a new header) between the commits.
TEST(OwnWalTest, IsReplayed) {
  struct Case {
    const char* what;
    std::vector<SampleDisk> disks;
    bool restarted;
  };
  std::vector<SampleDisk> many;
  for (unsigned d = 0; d < 10; ++d) many.push_back(BigDisk("BIG" + std::to_string(d), d));
  const std::vector<Case> cases = {
      {"one commit", {MakeSampleDisk("BETA", 2)}, false},
      {"commits past a restart of the WAL", many, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder home;
    const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
    {
      CollectionIndex index = OpenIndex(home.path());
      ASSERT_TRUE(index.ReplaceDisk(alpha.disk, alpha.entries).ok());
    }
    WriteAndStop(home.path(), c.disks);
    // The WAL's checkpoint sequence counts its restarts.
    const std::string header = ReadAll(home / "TEST.QXI-wal").substr(12, 4);
    EXPECT_EQ(header != std::string(4, '\0'), c.restarted);
    std::vector<SampleDisk> all = c.disks;
    all.push_back(alpha);
    CollectionIndex index = OpenIndex(home.path());
    EXPECT_EQ(States(index, all), std::vector<DiskState>(all.size(), DiskState::kCurrent));
    EXPECT_FALSE(fs::exists(home / "TEST.QXI.D01"));
  }
}

// What a program in rollback-journal mode leaves when it stops inside a
// write: its database (another one than the index) and its hot journal.
void LeaveHotJournal(const std::string& path) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(2);
    const char* sql =
        "PRAGMA journal_mode = DELETE; PRAGMA page_size = 4096;"
        "CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 50) INSERT INTO t SELECT randomblob(3000) FROM n;"
        "PRAGMA cache_spill = 1; PRAGMA cache_size = 2;"
        "BEGIN; UPDATE t SET x = randomblob(3000);";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(fs::file_size(path + "-journal"), 0u);
}

// A rollback journal beside the index is never its own (the index is in
// WAL mode): kept aside, never played back into it.
TEST(RollbackJournalTest, IsKeptAsideAndTheRowsStay) {
  struct Case {
    const char* what;
    std::function<std::string(const TempFolder& other)> journal;
  };
  const std::vector<Case> cases = {
      {"another database's hot journal",
       [](const TempFolder& other) {
         LeaveHotJournal(other / "other.db");
         return ReadAll(other / "other.db-journal");
       }},
      {"a journal of garbage", [](const TempFolder&) { return std::string(5000, '\x5a'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder home;
    TempFolder other;
    const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
    {
      CollectionIndex index = OpenIndex(home.path());
      ASSERT_TRUE(index.ReplaceDisk(alpha.disk, alpha.entries).ok());
    }
    const std::string journal = c.journal(other);
    WriteAll(home / "TEST.QXI-journal", journal);
    const std::string index = ReadAll(home / "TEST.QXI");
    {
      Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
      ASSERT_TRUE(opened.ok()) << opened.error().message;
      EXPECT_EQ(opened->notice, kKeptNotice);
      EXPECT_EQ(States(opened->index, {alpha}), std::vector<DiskState>{DiskState::kCurrent});
    }
    EXPECT_TRUE(Holds(home / "TEST.QXI.D01", index));
    EXPECT_TRUE(Holds(home / "TEST.QXI.D01-journal", journal));
    EXPECT_FALSE(fs::exists(home / "TEST.QXI-journal"));
  }
}

// What a kill leaves while the index is being made (the file still empty,
// its first page under a journal that holds none): nothing to keep aside,
// nothing to tell; the index is made.
TEST(RollbackJournalTest, OfAnIndexStillEmptyIsNoForeignJournal) {
  TempFolder home;
  const std::string path = home / "TEST.QXI";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ::_exit(2);
    if (sqlite3_exec(db, "PRAGMA journal_mode = DELETE; BEGIN; CREATE TABLE t (x);", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
      ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(fs::file_size(path), 0u);
  ASSERT_TRUE(fs::exists(path + "-journal"));
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened->notice, "");
  const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
  ASSERT_TRUE(opened->index.ReplaceDisk(alpha.disk, alpha.entries).ok());
  EXPECT_EQ(States(opened->index, {alpha}), std::vector<DiskState>{DiskState::kCurrent});
  EXPECT_FALSE(fs::exists(home / "TEST.QXI.D01"));
}

// When the set cannot be kept (every kept name taken), nothing is moved,
// nothing is replayed, and the index is not opened.
TEST(ForeignJournalTest, ThatCannotBeKeptLeavesEverythingAsItWas) {
  TempFolder home;
  TempFolder other;
  {
    CollectionIndex index = OpenIndex(home.path());
    const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
    ASSERT_TRUE(index.ReplaceDisk(alpha.disk, alpha.entries).ok());
  }
  WriteAndStop(other.path(), {MakeSampleDisk("BETA", 2)});
  const std::string wal = ReadAll(other / "TEST.QXI-wal");
  WriteAll(home / "TEST.QXI-wal", wal);
  const std::string index = ReadAll(home / "TEST.QXI");
  for (int n = 1; n <= 99; ++n) {
    const std::string kept = "TEST.QXI.D" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    // A kept name is taken by a journal kept under it, too.
    home.Write(n == 50 ? kept + "-journal" : kept, "kept before");
  }
  Result<CollectionIndex::Opened> refused = CollectionIndex::Open(home.path(), "TEST.QX7");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kIndexFailed);
  EXPECT_EQ(refused.error().message,
            "Unable to open the index TEST.QXI (a journal it did not write lies beside it and "
            "could not be kept aside: every name up to .D99 is taken).");
  EXPECT_TRUE(Holds(home / "TEST.QXI", index));
  EXPECT_TRUE(Holds(home / "TEST.QXI-wal", wal));
  EXPECT_EQ(ReadAll(home / "TEST.QXI.D50-journal"), "kept before");
}

// A sqlite3 process, fed statements on its standard input.
class SqliteShell {
 public:
  explicit SqliteShell(const std::string& path) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::execlp("sqlite3", "sqlite3", "-batch", path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~SqliteShell() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  SqliteShell(const SqliteShell&) = delete;
  SqliteShell& operator=(const SqliteShell&) = delete;

  // Runs the statements; what they printed.
  std::string Run(const std::string& sql) {
    const std::string text = sql + "\nSELECT 'end-of-answer';\n";
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "?";
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer.find("end-of-answer\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char block[4096];
      const ssize_t n = ::read(out_, block, sizeof block);
      if (n <= 0) break;
      answer.append(block, static_cast<std::size_t>(n));
    }
    return answer.substr(0, answer.find("end-of-answer\n"));
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// A WAL of another program that has the index open now is that program's:
// left where it is, though no record names it; both programs see the rows
// as they should.
TEST(LiveWalTest, OfAnotherRunningProgramIsLeftToIt) {
  test::Watchdog watchdog(120);
  TempFolder home;
  const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
  const SampleDisk beta = MakeSampleDisk("BETA", 2);
  {
    CollectionIndex index = OpenIndex(home.path());
    ASSERT_TRUE(index.ReplaceDisk(alpha.disk, alpha.entries).ok());
  }
  SqliteShell shell(home / "TEST.QXI");
  // Its own write starts a WAL the program never recorded; then it reads.
  EXPECT_EQ(
      shell.Run(".timeout 5000\nPRAGMA user_version = " + std::to_string(kIndexSchemaVersion) +
                ";\nBEGIN;\nSELECT count(*) FROM disks;"),
      "1\n");
  ASSERT_GT(fs::file_size(home / "TEST.QXI-wal"), 0u);
  {
    CollectionIndex index = OpenIndex(home.path());
    EXPECT_EQ(States(index, {alpha}), std::vector<DiskState>{DiskState::kCurrent});
    ASSERT_TRUE(index.ReplaceDisk(beta.disk, beta.entries).ok());
    EXPECT_EQ(States(index, {alpha, beta}),
              (std::vector<DiskState>{DiskState::kCurrent, DiskState::kCurrent}));
  }
  EXPECT_FALSE(fs::exists(home / "TEST.QXI.D01"));
  // Its read still sees the index as it began; a new one sees the write.
  EXPECT_EQ(shell.Run("SELECT count(*) FROM disks;"), "1\n");
  EXPECT_EQ(shell.Run("COMMIT;\nSELECT name FROM disks ORDER BY name;"), "ALPHA\nBETA\n");
}

// Two programs opening the index at once with another index's WAL beside
// it: one keeps the set aside, the other finds nothing left to keep.
TEST(ForeignWalTest, TwoProgramsOpeningAtOnceKeepItAsideOnce) {
  test::Watchdog watchdog(120);
  TempFolder other;
  WriteAndStop(other.path(), {MakeSampleDisk("BETA", 2)});
  const std::string wal = ReadAll(other / "TEST.QXI-wal");
  const SampleDisk alpha = MakeSampleDisk("ALPHA", 1);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempFolder home;
    {
      CollectionIndex index = OpenIndex(home.path());
      ASSERT_TRUE(index.ReplaceDisk(alpha.disk, alpha.entries).ok());
    }
    WriteAll(home / "TEST.QXI-wal", wal);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int k = 0; k < 2; ++k) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 0) ::_exit(1);  // both start when the pipe closes
        Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home.path(), "TEST.QX7");
        if (!opened.ok()) ::_exit(2);
        Result<IndexView> view = opened->index.View({CatalogEntryOf(alpha)});
        if (!view.ok() || view->states()[0] != DiskState::kCurrent) ::_exit(3);
        ::_exit(opened->notice == kKeptNotice ? 10 : opened->notice.empty() ? 11 : 4);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    std::vector<int> codes;
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{10, 11}));
    EXPECT_TRUE(Holds(home / "TEST.QXI.D01-wal", wal));
    EXPECT_FALSE(fs::exists(home / "TEST.QXI.D02"));
  }
}

}  // namespace
}  // namespace qb
