// Programs sharing one index: a writer killed at any moment leaves each
// disk's rows as they were or as they were written, never half; a reader
// that began before a write sees the index as it was, whole, and neither
// waits for the other.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "index/collection_index.h"
#include "index/index_test_support.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {
namespace {

using test::CatalogEntryOf;
using test::MakeSampleDisk;
using test::OpenIndex;
using test::SampleDisk;

constexpr int kDisks = 8;
constexpr int kEntriesPerDisk = 2000;

// Disk d as the reading of the given generation: as many entries, other
// names, so each generation has its own fingerprint.
SampleDisk Generation(int d, int generation) {
  SampleDisk s = MakeSampleDisk("DISK" + std::to_string(d), static_cast<unsigned>(d));
  const IndexedEntry model = s.entries[0];
  s.entries.clear();
  for (int k = 0; k < kEntriesPerDisk; ++k) {
    IndexedEntry e = model;
    e.shortName = "G" + std::to_string(generation) + "F" + std::to_string(k) + ".TXT";
    e.path = "\\" + e.shortName;
    e.size = k + generation;
    s.entries.push_back(e);
  }
  s.disk.fingerprint = ListFingerprint(s.disk.name, test::ListNames(s.entries));
  return s;
}

// Writes generation 1 of every disk in a child process, as one run or disk
// by disk; kills it after delay unless delay is negative. How long it took.
std::chrono::microseconds WriteInChild(const std::string& home, bool asRun,
                                       std::chrono::microseconds delay) {
  std::vector<SampleDisk> disks;
  for (int d = 0; d < kDisks; ++d) disks.push_back(Generation(d, 1));
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, "TEST.QX7");
    if (!opened.ok()) ::_exit(2);
    CollectionIndex& index = opened->index;
    if (asRun) {
      Result<IndexWriteRun> run = index.BeginRun();
      if (!run.ok()) ::_exit(3);
      for (const SampleDisk& s : disks) {
        if (!run->Add(s.disk, s.entries).ok()) ::_exit(4);
      }
      if (!run->Commit().ok()) ::_exit(5);
    } else {
      for (const SampleDisk& s : disks) {
        if (!index.ReplaceDisk(s.disk, s.entries).ok()) ::_exit(6);
      }
    }
    ::_exit(0);
  }
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (delay.count() < 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// Which generation each disk's rows are (0 or 1), every row checked whole;
// -1 for a disk whose rows are neither.
std::vector<int> Generations(const std::string& home) {
  CollectionIndex index = OpenIndex(home);
  std::vector<int> found;
  for (int d = 0; d < kDisks; ++d) {
    int which = -1;
    for (int generation : {0, 1}) {
      const SampleDisk s = Generation(d, generation);
      Result<IndexView> view = index.View({CatalogEntryOf(s)});
      if (!view.ok()) return {};
      Result<DiskRows> rows = view->ReadDisk(0, true);
      EXPECT_TRUE(rows.ok()) << rows.error().message;
      if (rows.ok() && rows->state == DiskState::kCurrent && rows->disk == s.disk &&
          rows->entries == s.entries)
        which = generation;
    }
    found.push_back(which);
  }
  return found;
}

class IndexKillTest : public ::testing::TestWithParam<bool> {};

TEST_P(IndexKillTest, EachDiskIsTheOldOrTheNewReadingWhole) {
  const bool asRun = GetParam();
  test::Watchdog watchdog(300);
  auto prepared = [] {
    auto home = std::make_unique<TempFolder>();
    CollectionIndex index = OpenIndex(home->path());
    Result<IndexWriteRun> run = index.BeginRun();
    EXPECT_TRUE(run.ok());
    for (int d = 0; d < kDisks; ++d) {
      const SampleDisk s = Generation(d, 0);
      EXPECT_TRUE(run->Add(s.disk, s.entries).ok());
    }
    EXPECT_TRUE(run->Commit().ok());
    return home;
  };
  std::chrono::microseconds whole{0};
  {
    auto home = prepared();
    whole = WriteInChild(home->path(), asRun, std::chrono::microseconds(-1));
    EXPECT_EQ(Generations(home->path()), std::vector<int>(kDisks, 1));
  }
  constexpr int kKills = 10;
  bool sawMixed = false;
  for (int k = 0; k < kKills; ++k) {
    auto home = prepared();
    WriteInChild(home->path(), asRun, whole * k / kKills);
    const std::vector<int> found = Generations(home->path());
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kDisks));
    for (std::size_t d = 0; d < found.size(); ++d) {
      EXPECT_NE(found[d], -1) << "disk " << d << " half written, kill " << k;
      // A run is one transaction: all its disks, or none.
      if (asRun) {
        EXPECT_EQ(found[d], found[0]) << "kill " << k;
      }
      sawMixed = sawMixed || found[d] != found[0];
    }
  }
  // Disk by disk, some kill fell between two disks' commits.
  if (!asRun) {
    EXPECT_TRUE(sawMixed);
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, IndexKillTest, ::testing::Values(false, true),
                         [](const auto& testInfo) {
                           return testInfo.param ? "Run" : "DiskByDisk";
                         });

TEST(IndexReaderTest, AReaderSeesTheOldDiskWholeWhileAWriterReplacesIt) {
  TempFolder home;
  CollectionIndex writer = OpenIndex(home.path());
  const SampleDisk old = Generation(0, 0);
  const SampleDisk fresh = Generation(0, 1);
  ASSERT_TRUE(writer.ReplaceDisk(old.disk, old.entries).ok());

  CollectionIndex reader = OpenIndex(home.path());
  {
    Result<IndexView> view = reader.View({CatalogEntryOf(old)});
    ASSERT_TRUE(view.ok());
    Result<EntryScan> scan = view->ScanEntries();
    ASSERT_TRUE(scan.ok());
    ScannedEntry entry;
    ASSERT_TRUE(scan->Next(entry).ValueOr(false));
    std::vector<IndexedEntry> seen = {entry.entry};

    // The writer neither waits for the reader nor is seen by it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(writer.ReplaceDisk(fresh.disk, fresh.entries).ok());
    ASSERT_TRUE(writer.DeleteDisk("DISK0").ok());
    ASSERT_TRUE(writer.ReplaceDisk(fresh.disk, fresh.entries).ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (;;) {
      Result<bool> next = scan->Next(entry);
      ASSERT_TRUE(next.ok()) << next.error().message;
      if (!*next) break;
      seen.push_back(entry.entry);
    }
    EXPECT_EQ(seen, old.entries);
  }
  // Once the read ends, the next one sees the new reading.
  EXPECT_EQ(reader.View({CatalogEntryOf(old), CatalogEntryOf(fresh)}).value().states(),
            (std::vector<DiskState>{DiskState::kStale, DiskState::kCurrent}));
}

TEST(IndexReaderTest, TwoWritersTakeTurns) {
  TempFolder home;
  CollectionIndex first = OpenIndex(home.path());
  CollectionIndex second = OpenIndex(home.path());
  Result<IndexWriteRun> run = first.BeginRun();
  ASSERT_TRUE(run.ok());
  const SampleDisk a = Generation(0, 0);
  ASSERT_TRUE(run->Add(a.disk, a.entries).ok());
  // The second writer waits for the first's commit, then writes.
  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(run->Commit().ok());
  });
  const SampleDisk b = Generation(1, 0);
  const Status written = second.ReplaceDisk(b.disk, b.entries);
  committer.join();
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(second.View({CatalogEntryOf(a), CatalogEntryOf(b)}).value().states(),
            (std::vector<DiskState>{DiskState::kCurrent, DiskState::kCurrent}));
}

}  // namespace
}  // namespace qb
