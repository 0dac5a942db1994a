// Every file call SQLite makes for the index while Update reads again a
// diskette whose files changed (the same names, other sizes, and one file
// more) fails in turn (a full disk for a write, an I/O error for the
// others), and the process ends at it in turn, as a crash there would end
// it. After each: the catalog holds the old list or the new one, whole; the
// index opens without keeping anything of its own aside; a disk it gives as
// current has the rows of the list the catalog holds, not those of the
// other; and a run that ended without the warning sound left every row
// current.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_images.h"
#include "robust/fault_sweep.h"
#include "robust/index_check.h"
#include "scan/add_update_disks.h"
#include "support/catalog_checker.h"
#include "support/sqlite_fault_vfs.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"

namespace qb {
namespace {

using test::World;
namespace fs = std::filesystem;

constexpr char kCatalog[] = "SWEEP.QX7";
constexpr char kUpdateKeys[] = "\ry\r\x1b";

// Each entry's size by its path, of the one disk when the index gives it as
// current; none when it does not.
std::optional<std::map<std::string, std::int64_t>> CurrentRows(const std::string& home) {
  Catalog catalog;
  if (!catalog.Load(home, kCatalog).ok()) return std::nullopt;
  Result<std::vector<CatalogDisk>> keys = CatalogIndexKeys(catalog);
  Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, kCatalog);
  if (!keys.ok() || !opened.ok()) return std::nullopt;
  Result<IndexView> view = opened->index.View(*keys);
  if (!view.ok()) return std::nullopt;
  Result<DiskRows> rows = view->ReadDisk(0);
  if (!rows.ok() || rows->state != DiskState::kCurrent) return std::nullopt;
  std::map<std::string, std::int64_t> sizes;
  for (const IndexedEntry& e : rows->entries) sizes[e.path] = e.size;
  return sizes;
}

std::map<std::string, std::string> FilesOf(const std::string& home) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(home))
    files[entry.path().filename().string()] = ReadAll(entry.path().string());
  return files;
}

TEST(IndexFaultSweepTest, EverySqliteCallFailingOrEndingTheProcessLeavesNoOldRowCurrent) {
  test::Watchdog watchdog(600);
  TempFolder drive;
  for (int k = 0; k < 6; ++k) drive.Write("D/F" + std::to_string(k) + ".TXT", "old");
  drive.Write("README.TXT", "read me");
  drive.Write(".volume-label", "SWEEP\n");
  test::SqliteFaultVfs vfs;

  // The home with the diskette read once, its index closed (no WAL left).
  std::map<std::string, std::string> first;
  std::map<std::string, std::int64_t> oldRows;
  {
    World w;
    ASSERT_TRUE(CreateCatalog(w.home, kCatalog, 4).ok());
    w.session.settings.catalogName = kCatalog;
    ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, kCatalog).ok());
    w.dos.MapDrive('A', drive.path());
    w.term.Type("\r\x1b");
    AddUpdateDisks(w.session);
    ASSERT_EQ(w.term.bells(), 0) << w.session.messageLine;
    w.session.index.Close();
    first = FilesOf(w.home);
    ASSERT_EQ(first.count("SWEEP.QXI-wal"), 0u);
    const auto rows = CurrentRows(w.home);
    ASSERT_TRUE(rows.has_value());
    oldRows = *rows;
  }
  drive.Write("D/F0.TXT", "longer than it was");
  drive.Write("D/F3.TXT", "");
  drive.Write("NEW.TXT", "new");
  const auto fresh = [&](World& w) {
    for (const auto& [name, bytes] : first) WriteAll(w.home + "/" + name, bytes);
    w.session.settings.catalogName = kCatalog;
    ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, kCatalog).ok());
    w.dos.MapDrive('A', drive.path());
  };

  // The clean run: its calls counted, its catalog and rows.
  long calls = 0;
  std::vector<test::CheckedDisk> oldDisks = test::CheckCatalogBytes(first.at(kCatalog)).disks;
  std::vector<test::CheckedDisk> newDisks;
  std::map<std::string, std::int64_t> newRows;
  {
    World w;
    fresh(w);
    test::SqliteFaultVfs::Arm({});
    w.term.Type(kUpdateKeys);
    AddUpdateDisks(w.session);
    w.session.index.Close();
    calls = test::SqliteFaultVfs::Calls();
    test::SqliteFaultVfs::Disarm();
    ASSERT_EQ(w.term.bells(), 0) << w.session.messageLine;
    newDisks = test::CheckCatalogFile(w.home + "/" + kCatalog).disks;
    const auto rows = CurrentRows(w.home);
    ASSERT_TRUE(rows.has_value());
    newRows = *rows;
  }
  ASSERT_NE(newDisks, oldDisks);
  ASSERT_NE(newRows, oldRows);
  ASSERT_GT(calls, 20);

  int told = 0, ended = 0, current = 0;
  for (long k = 1; k <= calls; ++k) {
    for (const bool crash : {false, true}) {
      SCOPED_TRACE("SQLite call " + std::to_string(k) + " of " + std::to_string(calls) +
                   (crash ? " ending the process" : " failing"));
      World w;
      fresh(w);
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      if (pid == 0) {
        test::SqliteFaultVfs::Arm({k, crash});
        w.term.Type(kUpdateKeys);
        AddUpdateDisks(w.session);
        ::_exit(w.term.bells() == 0 ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      const int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == 0 || code == 1 || code == test::SqliteFaultVfs::kCrashStatus) << code;

      const test::CatalogCheck after = test::CheckCatalogFile(w.home + "/" + kCatalog);
      ASSERT_TRUE(after.ok()) << after.problem;
      const bool isOld = after.disks == oldDisks;
      ASSERT_TRUE(isOld || after.disks == newDisks) << "the diskette has neither list";
      Catalog loaded;
      ASSERT_TRUE(loaded.Load(w.home, kCatalog).ok());
      test::ExpectIndexNeverWrong(w.home, kCatalog, loaded, code == 0);
      const auto rows = CurrentRows(w.home);
      if (rows) {
        EXPECT_EQ(*rows, isOld ? oldRows : newRows) << "current rows of the other list";
        ++current;
      }
      if (code == 0) {
        EXPECT_FALSE(isOld) << "the update did not happen, and nothing was said";
      }
      told += code == 1;
      ended += code == test::SqliteFaultVfs::kCrashStatus;
    }
  }
  // The sweep reached failures that were told and calls that ended the run.
  EXPECT_GT(told, 0);
  EXPECT_GT(ended, 0);
  std::printf("[ sweep    ] Update: %ld SQLite calls; %d failures told, %d ends, %d left current\n",
              calls, told, ended, current);
}

}  // namespace
}  // namespace qb
