// What the collection index promises when its writes cannot happen or are
// cut short: a diskette read again under the same names is never shown
// with its old sizes and digests (another program holding the index, a
// kill between the catalog and the index, a full disk); a command that
// could not write the index says so and ends with status 1; damage met
// while rows are read is told and the file kept aside; hash and index
// never put other digests over the ones verify checks against.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "command/index_upkeep.h"
#include "index/collection_index.h"
#include "shell/shell_test_support.h"
#include "support/catalog_reads.h"
#include "support/image_tools.h"
#include "support/sqlite_writer.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using test::ToolOutput;

constexpr char kLocked[] = "Unable to write to the index EMPTY.QXI (database is locked)";

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ShellIndexTrustTest : public ShellTest {
 protected:
  // One query of the index beside EMPTY.QX7, fields separated by blanks.
  std::string Indexed(const std::string& query) const {
    return ToolOutput("sqlite3 -readonly -separator ' ' " + Quote(home + "/EMPTY.QXI") + " " +
                      Quote(query));
  }

  // Puts content at path on the image in place of what is there.
  void Overwrite(const std::string& image, const std::string& path,
                 const std::string& content) const {
    const std::string source = temp.Write("over/" + path, content);
    ASSERT_EQ(fattest::Sh("mcopy -o -i " + Quote(image) + " " + Quote(source) + " ::" + path), 0);
  }

  // Spoils the cells of the entries table's first page in the index, as a
  // bad block of the host disk would: the file still opens as an index.
  void DamageEntries() const {
    const std::string index = home + "/EMPTY.QXI";
    ASSERT_FALSE(std::filesystem::exists(index + "-wal"));
    const long page =
        std::stol(Indexed("SELECT rootpage FROM sqlite_schema WHERE name = 'entries'"));
    const long size = std::stol(Indexed("PRAGMA page_size"));
    std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * size + size - 600);
    file << std::string(600, '\xff');
  }
};

// The diskette is read again with the same names and other contents while
// another program holds the index: the catalog takes the new list, the
// index cannot, and its old rows are stale at once, never shown as the
// diskette's; index fills them once the index is free.
TEST_F(ShellIndexTrustTest, RowsOfTheSameNamesReadAgainWhileTheIndexIsHeldAreNeverCurrent) {
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", std::string(1000, 'a')}});
  ASSERT_EQ(Quill({"add", "--quiet", alpha}).status, 0);
  Overwrite(alpha, "A.TXT", std::string(20000, 'b'));
  {
    test::SqliteWriter other(home + "/EMPTY.QXI");
    ASSERT_TRUE(other.held());
    testing::RunResult run = Quill({"add", "--quiet", "--replace", alpha});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "0 added, 1 updated, 0 skipped\n");
    EXPECT_EQ(run.errors, "quillbox add: " + std::string(kLocked) +
                              "; 1 disk(s) of this run are out of date in it until quillbox "
                              "index reads them again.\n");
    run = Quill({"info", "ALPHA"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "disk\tALPHA\nstate\tstale\n");
    run = Quill({"export", "--format", "json", "--full"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(JsonLines(run.output, "d[0]['files']", {"name", "size", "sha1"}),
              (std::vector<std::string>{"A.TXT\t~\t~"}));
    EXPECT_TRUE(Holds(run.errors, "1 disk(s) without current rows in the index (1 out of date"))
        << run.errors;
    // index cannot write either, and says so.
    run = Quill({"index", "ALPHA"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "0 indexed, 1 not current\n");
    EXPECT_EQ(run.errors, "ALPHA: " + std::string(kLocked) + ".\n");
  }
  const testing::RunResult run = Quill({"index", "ALPHA"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(Indexed("SELECT e.path, e.size FROM entries e"), "\\A.TXT 20000\n");
  EXPECT_EQ(Quill({"info", "ALPHA"}).status, 0);
}

// A new diskette while the index is held: filed in the catalog, told, and
// absent from the index (never "1 added" with status 0 and nothing written).
TEST_F(ShellIndexTrustTest, AnAddWhoseIndexCannotBeWrittenSaysSoAndEndsWithOne) {
  const std::string bravo = MakeImage("bravo.img", "BRAVO", {{"B.TXT", "b"}});
  ASSERT_EQ(Quill({"add", "--quiet", MakeImage("x.img", "X", {})}).status, 0);
  test::SqliteWriter other(home + "/EMPTY.QXI");
  ASSERT_TRUE(other.held());
  const testing::RunResult run = Quill({"add", "--quiet", bravo});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "1 added, 0 updated, 0 skipped\n");
  EXPECT_TRUE(Holds(run.errors, kLocked)) << run.errors;
  other.Release();
  EXPECT_EQ(Indexed("SELECT name FROM disks ORDER BY name"), "X\n");
  EXPECT_EQ(Disks().size(), 2u);
}

// A full disk under the home (a real tmpfs of its own): the catalog takes
// the new list, the index does not, and the old rows are stale.
TEST_F(ShellIndexTrustTest, AFullDiskLeavesTheOldRowsStale) {
  if (fattest::Sh("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here";
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", std::string(1000, 'a')}});
  ASSERT_EQ(Quill({"add", "--quiet", alpha}).status, 0);
  Overwrite(alpha, "A.TXT", std::string(20000, 'b'));
  // The home moves onto a 256K file system, filled but for a few K: room
  // for the catalog's new list, none for the index's pages.
  const std::string small = temp.MakeFolder("small");
  const std::string script = "mount -t tmpfs -o size=256k none " + Quote(small) +
                             " || exit 9; cp -a " + Quote(home) + "/. " + Quote(small) +
                             "/; head -c $(( $(df --output=avail -B1 " + Quote(small) +
                             " | tail -1) - 12288 )) /dev/zero > " + Quote(small + "/filler");
  const std::string run = std::string(QB_BINARY) + " --home " + Quote(small) +
                          " add --quiet --replace " + Quote(alpha) + " > " + Quote(temp / "out") +
                          " 2> " + Quote(temp / "err") + "; echo $? > " + Quote(temp / "status");
  const std::string back =
      "rm " + Quote(small + "/filler") + "; cp -a " + Quote(small) + "/. " + Quote(home) + "/";
  ASSERT_EQ(fattest::Sh("unshare -m sh -c " + Quote(script + "; " + run + "; " + back)), 0);
  EXPECT_EQ(ReadWhole(temp / "status"), "1\n") << ReadWhole(temp / "err");
  EXPECT_EQ(ReadWhole(temp / "out"), "0 added, 1 updated, 0 skipped\n");
  EXPECT_TRUE(Holds(ReadWhole(temp / "err"), "the index EMPTY.QXI")) << ReadWhole(temp / "err");
  const testing::RunResult info = Quill({"info", "ALPHA"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.output, "disk\tALPHA\nstate\tstale\n");
}

// add --replace over 30 diskettes whose files changed under the same names,
// killed at random moments: every disk whose rows the index gives as
// current has the sizes of the reading its catalog list came from (the
// slot's free space tells which).
TEST_F(ShellIndexTrustTest, KillsOfAnAddReplaceNeverLeaveOldRowsCurrent) {
  constexpr std::size_t kDisks = 30;
  constexpr int kKills = 8;
  const std::vector<std::size_t> sizes = {1000, 40000};  // A.TXT of each version
  std::vector<std::string> images;
  std::vector<std::vector<std::string>> versions(2);
  for (std::size_t d = 0; d < kDisks; ++d) {
    const std::string label = "D" + std::to_string(d);
    for (std::size_t v = 0; v < 2; ++v) {
      versions[v].push_back(
          MakeImage(label + "-" + std::to_string(v) + ".img", label,
                    {{"A.TXT", std::string(sizes[v], v == 0 ? 'a' : 'b')}, {"B.TXT", "b"}}));
    }
    images.push_back(temp / (label + ".img"));
    std::filesystem::copy_file(versions[0][d], images[d]);
  }
  std::vector<std::string> add = {QB_BINARY, "--home", home, "add", "--quiet", "--replace"};
  add.insert(add.end(), images.begin(), images.end());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::RunProgram(add).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  // The free space each version leaves, as a catalog of its own records it.
  std::vector<int> freeK;
  for (std::size_t v = 0; v < 2; ++v) {
    const std::string other = temp / ("version" + std::to_string(v));
    ASSERT_EQ(
        testing::RunProgram({QB_BINARY, "--home", other, "add", "--quiet", versions[v][0]}).status,
        0);
    Catalog catalog;
    ASSERT_TRUE(catalog.LoadForReading(other, "EMPTY.QX7").ok());
    freeK.push_back(catalog.disks().at(0).freeK);
  }
  ASSERT_NE(freeK[0], freeK[1]);

  std::mt19937 random(20261214);
  for (int k = 0; k < kKills; ++k) {
    // Each run reads the other version of every diskette.
    const std::size_t version = k % 2 == 0 ? 1 : 0;
    for (std::size_t d = 0; d < kDisks; ++d)
      std::filesystem::copy_file(versions[version][d], images[d],
                                 std::filesystem::copy_options::overwrite_existing);
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (const std::string& a : add) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::freopen("/dev/null", "w", stdout);
      ::freopen("/dev/null", "w", stderr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Half the kills anywhere, half near the end, where the catalog is
    // flushed and the index written (some come after the run ended).
    std::uniform_int_distribution<long> anywhere(whole.count() / 10, whole.count());
    std::uniform_int_distribution<long> nearEnd(whole.count() * 7 / 10, whole.count() * 11 / 10);
    std::this_thread::sleep_for(
        std::chrono::microseconds(k % 2 == 0 ? anywhere(random) : nearEnd(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    Catalog catalog;
    ASSERT_TRUE(catalog.LoadForReading(home, "EMPTY.QX7").ok());
    std::vector<CatalogDisk> keys;
    ASSERT_TRUE(test::ReadInto(CatalogIndexKeys(catalog), keys));
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, "EMPTY.QX7");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    Result<IndexView> view = opened->index.View(keys);
    ASSERT_TRUE(view.ok()) << view.error().message;
    for (std::size_t order = 0; order < keys.size(); ++order) {
      Result<DiskRows> rows = view->ReadDisk(order);
      ASSERT_TRUE(rows.ok()) << rows.error().message;
      if (rows->state != DiskState::kCurrent) continue;
      const int slotFree = catalog.disks()[order].freeK;
      const std::size_t read = slotFree == freeK[0] ? 0 : 1;
      ASSERT_EQ(slotFree, freeK[read]) << keys[order].name;
      ASSERT_EQ(rows->entries.at(0).size, static_cast<std::int64_t>(sizes[read]))
          << keys[order].name << " after kill " << k;
    }
  }
}

// Damage met while the run's rows are written: the file is kept aside, and
// the rows of the run go into the new index, read again from the diskettes.
TEST_F(ShellIndexTrustTest, DamageMetWhileWritingKeepsTheFileAsideAndWritesTheRowsAfresh) {
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", "one"}, {"B.TXT", "two"}});
  ASSERT_EQ(Quill({"add", "--quiet", alpha}).status, 0);
  DamageEntries();
  const std::string damaged = ReadWhole(home + "/EMPTY.QXI");
  const testing::RunResult run = Quill({"add", "--quiet", "--replace", alpha});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "The index EMPTY.QXI is damaged: ")) << run.errors;
  EXPECT_TRUE(Holds(run.errors, "; kept as EMPTY.QXI.D01, a new one is made.")) << run.errors;
  EXPECT_EQ(ReadWhole(home + "/EMPTY.QXI.D01"), damaged);
  EXPECT_EQ(Indexed("SELECT path, size FROM entries ORDER BY position"), "\\A.TXT 3\n\\B.TXT 3\n");
  EXPECT_EQ(Quill({"info", "ALPHA"}).status, 0);
}

// Damage met after the index opened, as a command reads the rows: each
// command tells it, keeps the file aside, and ends with status 2 (never an
// "absent", never empty fields passed off as the index's).
TEST_F(ShellIndexTrustTest, DamageMetAsRowsAreReadIsToldAndKeptAside) {
  const std::vector<std::vector<std::string>> commands = {
      {"info", "ALPHA"},
      {"info", "--json", "ALPHA"},
      {"export", "--format", "json", "--full"},
      {"export", "--format", "html", "--full"},
      {"verify"},
      {"hash"},
  };
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", "one"}, {"B.TXT", "one"}});
  for (const std::vector<std::string>& command : commands) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const bool hashing = command[0] == "hash";
    ASSERT_EQ(Quill(hashing ? std::vector<std::string>{"add", "--quiet", "--no-hash", alpha}
                            : std::vector<std::string>{"add", "--quiet", alpha})
                  .status,
              0);
    DamageEntries();
    const std::string damaged = ReadWhole(home + "/EMPTY.QXI");
    const testing::RunResult run = Quill(command);
    EXPECT_EQ(run.status, 2) << command[0] << ": " << run.output << run.errors;
    EXPECT_TRUE(Holds(run.errors, "The index EMPTY.QXI is damaged: ")) << command[0] << run.errors;
    EXPECT_EQ(ReadWhole(home + "/EMPTY.QXI.D01"), damaged) << command[0];
  }
}

// hash puts digests only into rows that still describe the files, and index
// never puts other digests over the ones recorded unless asked to.
TEST_F(ShellIndexTrustTest, HashAndIndexNeverWriteOverWhatVerifyChecks) {
  const std::string alpha = MakeImage("alpha.img", "ALPHA", {{"A.TXT", std::string(900, 'a')}});
  const std::string bravo = MakeImage("bravo.img", "BRAVO", {{"B.TXT", std::string(900, 'b')}});
  ASSERT_EQ(Quill({"add", "--quiet", "--no-hash", alpha}).status, 0);
  ASSERT_EQ(Quill({"add", "--quiet", bravo}).status, 0);
  const std::string recorded = Indexed("SELECT sha1 FROM entries WHERE path = '\\B.TXT'");

  // A.TXT changed since add read it, under its name.
  Overwrite(alpha, "A.TXT", std::string(3000, 'z'));
  testing::RunResult run = Quill({"hash", "ALPHA"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "ALPHA: changed since it was read; run add --replace ALPHA or index\n");
  EXPECT_EQ(Indexed("SELECT size, sha1 IS NULL FROM entries WHERE path = '\\A.TXT'"), "900 1\n");

  // B.TXT changed in place, same size: index keeps the digests verify
  // checks, and says so; verify still sees the change.
  Overwrite(bravo, "B.TXT", std::string(900, 'c'));
  run = Quill({"index", "BRAVO"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "BRAVO: changed since it was indexed (image, changed \\B.TXT); nothing written (verify "
            "tells more; add --replace BRAVO or index --record-changes records it as it is now)\n");
  EXPECT_EQ(Indexed("SELECT sha1 FROM entries WHERE path = '\\B.TXT'"), recorded);
  run = Quill({"verify", "BRAVO"});
  EXPECT_EQ(run.output, "BRAVO\tchanged\tchanged \\B.TXT\n");
  // Asked to, index records the diskette as it is now.
  run = Quill({"index", "--record-changes", "BRAVO"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(Indexed("SELECT sha1 FROM entries WHERE path = '\\B.TXT'"), recorded);
  EXPECT_EQ(Quill({"verify", "BRAVO"}).status, 0);
}

// A re-read takes the recorded path only while it is what was read there:
// a folder put in the place of the diskette folder, or an index that names
// another folder (/etc) as where the diskette was read, leads nowhere.
TEST_F(ShellIndexTrustTest, ARecordedPathThatIsNoLongerTheDisketteLeadsNowhere) {
  const std::string folder = temp.MakeFolder("floppy");
  temp.Write("floppy/.volume-label", "ALPHA\n");
  temp.Write("floppy/A.TXT", "alpha");
  ASSERT_EQ(Quill({"add", "--quiet", folder}).status, 0);
  ASSERT_EQ(Quill({"verify"}).status, 0);

  // Another folder under the same name and label, with the same file.
  std::filesystem::rename(folder, temp / "kept");
  temp.MakeFolder("floppy");
  temp.Write("floppy/.volume-label", "ALPHA\n");
  temp.Write("floppy/A.TXT", "alpha");
  testing::RunResult run = Quill({"verify"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "ALPHA\tmissing\t" + folder + " is another folder than the one read there\n");
  run = Quill({"index"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "ALPHA: " + folder + " is another folder than the one read there\n");

  // An index from elsewhere that says the diskette was read from /etc.
  std::filesystem::remove_all(folder);
  std::filesystem::rename(temp / "kept", folder);
  ASSERT_EQ(fattest::Sh("sqlite3 " + Quote(home + "/EMPTY.QXI") +
                        " \"UPDATE disks SET source_path = '/etc'\""),
            0);
  run = Quill({"verify"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "ALPHA\tmissing\t/etc is another folder than the one read there\n");
}

}  // namespace
}  // namespace qb::shelltest
