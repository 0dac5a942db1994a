// SIGKILL at random moments of Compress and Expand on a large catalog: the
// catalog afterwards is always the old file or the new one, whole, and loads.
// The command runs in a forked child on the real code paths; the parent
// kills it after a random delay within the time a whole run takes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "catalog/catalog.h"
#include "catalog/catalog_images.h"
#include "catalog/catalog_test_support.h"
#include "catalog/rebuild_catalog.h"
#include "robust/fault_sweep.h"
#include "robust/index_check.h"
#include "scan/add_update_disks.h"
#include "support/catalog_checker.h"
#include "support/catalog_reads.h"
#include "utilities/utility_commands.h"

namespace qb {
namespace {

using test::ByteBuilder;
using test::World;

constexpr int kKills = 30;  // per command

// When to kill the k-th run of a command that takes `whole`: even runs
// anywhere in it, odd runs near its end, where the new file is flushed and
// put in place (some of those come after the command ended).
class KillMoments {
 public:
  KillMoments(std::chrono::microseconds whole, unsigned seed)
      : random_(seed),
        anywhere_(0, whole.count()),
        nearEnd_(whole.count() * 8 / 10, whole.count() * 11 / 10) {}
  std::chrono::microseconds Next(int k) {
    return std::chrono::microseconds(k % 2 == 0 ? anywhere_(random_) : nearEnd_(random_));
  }

 private:
  std::mt19937 random_;
  std::uniform_int_distribution<long> anywhere_;
  std::uniform_int_distribution<long> nearEnd_;
};

// 400 disks of 60 files, every third file with a comment, and dead space
// (a replaced list, a shortened comment) so that a rebuild changes the file.
std::string LargeCatalog() {
  constexpr int kSlots = 450;
  constexpr int kDisks = 400;
  constexpr int kFiles = 60;
  const std::int64_t dataStart = 10 + 19 * kSlots + 1;
  ByteBuilder data;
  std::vector<std::int64_t> listPos;
  for (int d = 0; d < kDisks; ++d) {
    data.Raw(std::string(16, 'x'));  // a dead entry before each list
    const std::int64_t list = dataStart + static_cast<std::int64_t>(data.bytes.size());
    listPos.push_back(list);
    std::int64_t comment = list + 16 * kFiles;
    std::string comments;
    for (int f = 0; f < kFiles; ++f) {
      std::int64_t at = 0;
      if (f % 3 == 0) {
        const std::string text = "comment " + std::to_string(d) + "/" + std::to_string(f);
        at = comment + static_cast<std::int64_t>(comments.size());
        comments += std::string(1, static_cast<char>(text.size())) + '\0' + text + "tail";
      }
      test::EntryBytes(data, "F" + std::to_string(f) + ".TXT", at);
    }
    data.Raw(comments);
  }
  ByteBuilder b = test::CatalogHeader(kSlots, kDisks, kDisks * 4 * kFiles / 3);
  for (int d = 0; d < kDisks; ++d)
    test::SlotBytes(b, "DISK" + std::to_string(d), listPos[static_cast<std::size_t>(d)], kFiles, d);
  test::EmptySlots(b, kSlots - kDisks);
  return b.bytes + data.bytes;
}

struct Command {
  const char* name;
  const char* keys;
  std::function<void(Session&)> run;
};

// Runs the command on a fresh copy of the catalog in world, in a child
// process; kills it after delay (none: lets it finish). True when it was
// killed before it ended.
bool RunChild(World& world, const Command& c, std::chrono::microseconds delay, bool kill) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    world.term.Type(c.keys);
    c.run(world.session);
    ::_exit(world.term.bells() == 0 ? 0 : 1);  // no warning: it went through
  }
  if (kill) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!kill) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " failed";
  }
  return WIFSIGNALED(status);
}

class KillTest : public ::testing::TestWithParam<Command> {};

TEST_P(KillTest, CatalogIsAlwaysTheOldOrTheNewOne) {
  const Command& c = GetParam();
  const std::string old = LargeCatalog();
  ASSERT_TRUE(test::CheckCatalogBytes(old).ok());

  // Whole runs: the new file, and how long the command takes (the shorter
  // of two, the first one warming the caches).
  std::string rebuilt;
  std::chrono::microseconds whole = std::chrono::microseconds::max();
  for (int run = 0; run < 2; ++run) {
    World world;
    WriteAll(world.home + "/BIG.QX7", old);
    world.session.settings.catalogName = "BIG.QX7";
    ASSERT_TRUE(world.session.catalog.Load(world.session.programDir, "BIG.QX7").ok());
    const auto start = std::chrono::steady_clock::now();
    RunChild(world, c, {}, false);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start));
    rebuilt = ReadAll(world.home + "/BIG.QX7");
  }
  ASSERT_NE(rebuilt, old);
  const test::CatalogCheck oldCheck = test::CheckCatalogBytes(old);
  const test::CatalogCheck newCheck = test::CheckCatalogBytes(rebuilt);
  ASSERT_TRUE(newCheck.ok()) << newCheck.problem;
  ASSERT_EQ(newCheck.disks, oldCheck.disks);

  KillMoments moments(whole, 20261212u);
  int killedOld = 0, killedNew = 0, finished = 0;
  for (int k = 0; k < kKills; ++k) {
    World world;
    WriteAll(world.home + "/BIG.QX7", old);
    world.session.settings.catalogName = "BIG.QX7";
    ASSERT_TRUE(world.session.catalog.Load(world.session.programDir, "BIG.QX7").ok());
    const std::chrono::microseconds delay = moments.Next(k);
    const bool killed = RunChild(world, c, delay, true);
    // The killed program's catalog is gone with it, and so is its lock.
    world.session.catalog.Close();
    const std::string after = ReadAll(world.home + "/BIG.QX7");
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    ASSERT_TRUE(after == old || after == rebuilt)
        << "the catalog is neither the old nor the new one";
    Catalog loaded;
    ASSERT_TRUE(loaded.Load(world.home, "BIG.QX7").ok());
    if (!killed) {
      ++finished;
    } else if (after == old) {
      ++killedOld;
    } else {
      ++killedNew;
    }
    // A scratch file left by a kill does not stop the next rebuild.
    if (killed && std::filesystem::exists(world.home + "/&&temp.QX7")) {
      ASSERT_TRUE(loaded.Load(world.home, "BIG.QX7").ok());
      ASSERT_TRUE(RebuildCatalog(loaded, loaded.capacity()).ok());
    }
  }
  std::printf(
      "[ kills    ] %s: %d kills in a run of %ld us: %d left the old file, %d the new, "
      "%d came too late\n",
      c.name, kKills, static_cast<long>(whole.count()), killedOld, killedNew, finished);
}

std::string CommandName(const ::testing::TestParamInfo<Command>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Rebuilds, KillTest,
    ::testing::Values(Command{"Compress", "", [](Session& s) { CompressData(s); }},
                      Command{"Expand", "500\r", [](Session& s) { ExpandData(s); }}),
    CommandName);

// A diskette of 3000 files (in 30 folders) on a folder drive, catalogued
// with a comment on every tenth file, then changed (one folder gone, one
// new) and updated, killed at random moments.
TEST(KillUpdateTest, DisketteKeepsItsOldListOrGetsTheNewOne) {
  qb::TempFolder drive;
  for (int f = 0; f < 30; ++f) {
    for (int k = 0; k < 100; ++k)
      drive.Write("D" + std::to_string(f) + "/F" + std::to_string(k) + ".TXT", "x");
  }
  drive.Write(".volume-label", "BIGDISK\n");
  // The catalog with the diskette as first read, and its comments.
  std::string old;
  {
    World w;
    ASSERT_TRUE(CreateCatalog(w.home, "BIG.QX7", 10).ok());
    w.session.settings.catalogName = "BIG.QX7";
    ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, "BIG.QX7").ok());
    w.dos.MapDrive('A', drive.path());
    w.term.Type("\r\x1b");
    AddUpdateDisks(w.session);
    ASSERT_TRUE(w.session.catalog.Reload().ok());
    const DiskRecord disk = w.session.catalog.disks().at(0);
    std::vector<FileEntry> files;
    ASSERT_TRUE(
        test::ReadInto(w.session.catalog.ReadFileList(disk.listPos, disk.fileCount), files));
    ASSERT_EQ(files.size(), 3000u);
    for (std::size_t k = 0; k < files.size(); k += 10) {
      std::int32_t at = 0;
      ASSERT_TRUE(
          w.session.catalog.WriteComment(files[k].position, 0, 0, "c" + std::to_string(k), at)
              .ok());
    }
    old = ReadAll(w.home + "/BIG.QX7");
  }
  std::filesystem::remove_all(drive / "D7");
  for (int k = 0; k < 100; ++k) drive.Write("NEW/N" + std::to_string(k) + ".TXT", "y");

  const Command update{"Update", "\ry\r\x1b", [](Session& s) { AddUpdateDisks(s); }};
  auto fresh = [&](World& w) {
    WriteAll(w.home + "/BIG.QX7", old);
    w.session.settings.catalogName = "BIG.QX7";
    ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, "BIG.QX7").ok());
    w.dos.MapDrive('A', drive.path());
  };
  std::string updated;
  std::chrono::microseconds whole = std::chrono::microseconds::max();
  for (int run = 0; run < 2; ++run) {
    World w;
    fresh(w);
    const auto start = std::chrono::steady_clock::now();
    RunChild(w, update, {}, false);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start));
    updated = ReadAll(w.home + "/BIG.QX7");
  }
  const test::CatalogCheck oldCheck = test::CheckCatalogBytes(old);
  const test::CatalogCheck newCheck = test::CheckCatalogBytes(updated);
  ASSERT_TRUE(newCheck.ok()) << newCheck.problem;
  ASSERT_EQ(newCheck.disks.size(), 1u);
  ASSERT_NE(newCheck.disks, oldCheck.disks);

  KillMoments moments(whole, 20261213u);
  int killedOld = 0, killedNew = 0, finished = 0;
  for (int k = 0; k < kKills; ++k) {
    World w;
    fresh(w);
    const std::chrono::microseconds delay = moments.Next(k);
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    const bool killed = RunChild(w, update, delay, true);
    const test::CatalogCheck after = test::CheckCatalogFile(w.home + "/BIG.QX7");
    ASSERT_TRUE(after.ok()) << after.problem;
    Catalog loaded;
    ASSERT_TRUE(loaded.Load(w.home, "BIG.QX7").ok());
    test::ExpectIndexNeverWrong(w.home, "BIG.QX7", loaded, !killed);
    const bool isOld = after.disks == oldCheck.disks;
    ASSERT_TRUE(isOld || after.disks == newCheck.disks) << "the diskette has neither list";
    if (!killed) {
      ++finished;
    } else if (isOld) {
      ++killedOld;
    } else {
      ++killedNew;
    }
  }
  std::printf(
      "[ kills    ] Update: %d kills in a run of %ld us: %d left the old list, %d the new, "
      "%d came too late\n",
      kKills, static_cast<long>(whole.count()), killedOld, killedNew, finished);
}

}  // namespace
}  // namespace qb
