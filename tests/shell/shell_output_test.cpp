// Where the shell commands write, as processes of the built program: never
// over a file the program keeps (by its name in the home, by a link, a hard
// link or an open descriptor), an output file whole or not at all (a full
// disk, a kill), a fifo never waited on, and every write to standard output
// checked.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "command/settings.h"
#include "platform/fault_plan.h"
#include "shell/shell.h"
#include "shell/shell_test_support.h"
#include "support/catalog_fixture.h"
#include "support/program_peer.h"
#include "support/watchdog.h"

namespace qb::shelltest {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder (not below it): a file by its bytes, a link by
// where it leads.
std::map<std::string, std::string> Entries(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    entries[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry.path()).string()
                    : entry.is_regular_file() ? ReadWhole(entry.path())
                    : entry.is_directory()    ? "<folder>"
                                              : "<other>";
  }
  return entries;
}

// The id of a process that has ended and been reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class ShellOutputTest : public ShellTest {
 protected:
  void SetUp() override {
    const auto added =
        Quill({"add", "--quiet", MakeImage("work.img", "WORK", {{"A.TXT", "a"}, {"B.TXT", "b"}})});
    ASSERT_EQ(added.status, 0) << added.errors;
    Settings settings;
    settings.catalogName = "EMPTY.QX7";
    ASSERT_EQ(WriteSettings(home, settings), 0);
    temp.Write("home/QUILLBOX.RPT", "the last report\r\n");
    temp.Write("home/EMPTY.D01", "a damaged catalog kept aside");
  }

  // The CSV export of the catalog as standard output gives it.
  std::string Csv() const {
    const auto run = Quill({"export", "--format", "csv"});
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  }

  // Runs a shell command line with QB and HOME set; its exit status, and
  // its standard error in errors.
  int Shell(const std::string& script, std::string* errors = nullptr) const {
    const std::string errorFile = temp / "stderr.txt";
    const int status =
        fattest::Sh("QB=" + fattest::Quote(QB_BINARY) + " HOME_DIR=" + fattest::Quote(home) + "; " +
                    script + " 2>" + fattest::Quote(errorFile));
    if (errors != nullptr) *errors = ReadWhole(errorFile);
    return status;
  }
};

TEST_F(ShellOutputTest, NoOutputGoesOverAFileTheProgramKeeps) {
  fs::create_symlink(home + "/EMPTY.QX7", temp / "link.csv");
  fs::create_hard_link(home + "/EMPTY.QX7", temp / "hard.csv");
  fs::create_symlink(home, temp / "home-link");
  struct Case {
    std::string path;
    std::string own;  // the name the refusal gives
  };
  const std::vector<Case> cases = {
      {home + "/EMPTY.QX7", "EMPTY.QX7"},
      {home + "/empty.qx7", "empty.qx7"},  // by its name, in any case
      {home + "/quillbox.cfg", "quillbox.cfg"},
      {home + "/QUILLBOX.RPT", "QUILLBOX.RPT"},
      {home + "/EMPTY.D01", "EMPTY.D01"},
      {home + "/&&TEMP.QX7", "&&TEMP.QX7"},
      {home + "/NEW.QX7", "NEW.QX7"},  // a name the program would take for a catalog
      {home + "/EMPTY.QXI", "EMPTY.QXI"},
      {home + "/EMPTY.QXI-wal", "EMPTY.QXI-wal"},
      {home + "/EMPTY.QXI-walid", "EMPTY.QXI-walid"},
      {home + "/EMPTY.QXI.D01-journal", "EMPTY.QXI.D01-journal"},
      {home + "/../home/quillbox.cfg", "quillbox.cfg"},
      {temp / "home-link/QUILLBOX.RPT", "QUILLBOX.RPT"},
      {temp / "link.csv", "EMPTY.QX7"},  // a link to the catalog
      {temp / "hard.csv", "EMPTY.QX7"},  // the catalog's file under another name
  };
  const auto homeBefore = Entries(home);
  const auto tempBefore = Entries(temp.path());
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"report", "--output", c.path},
          std::vector<std::string>{"export", "--format", "csv", "--output", c.path}}) {
      const auto run = Quill(command);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.errors, "quillbox " + command[0] +
                                ": Will not write over QuillBox's own file " + c.own + ".\n");
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(Entries(home), homeBefore);
    EXPECT_EQ(Entries(temp.path()), tempBefore);
  }
  EXPECT_EQ(Disks(), disks);
  // Standard output that the shell opened on the catalog is refused too.
  std::string errors;
  EXPECT_EQ(Shell("\"$QB\" --home \"$HOME_DIR\" report >>\"$HOME_DIR/EMPTY.QX7\"", &errors), 2);
  EXPECT_EQ(errors, "quillbox report: Will not write over QuillBox's own file EMPTY.QX7.\n");
  EXPECT_EQ(Entries(home), homeBefore);
}

// A catalog whose name in the home is a link to a file elsewhere: that
// file is the program's own, whichever path names it.
TEST_F(ShellOutputTest, ACatalogLinkedFromTheHomeIsNotWrittenOverWhereItLies) {
  const std::string elsewhere = temp.MakeFolder("elsewhere");
  fs::rename(home + "/EMPTY.QX7", elsewhere + "/REAL.QX7");
  fs::create_symlink(elsewhere + "/REAL.QX7", home + "/EMPTY.QX7");
  const std::string before = ReadWhole(elsewhere + "/REAL.QX7");
  const auto run = Quill({"report", "--output", elsewhere + "/REAL.QX7"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "quillbox report: Will not write over QuillBox's own file EMPTY.QX7.\n");
  EXPECT_EQ(ReadWhole(elsewhere + "/REAL.QX7"), before);
  EXPECT_EQ(Entries(elsewhere).size(), 1u);
}

TEST_F(ShellOutputTest, TheCatalogAFullScreenProgramHoldsIsNotWrittenOver) {
  test::ProgramPeer program(home, {});
  ASSERT_FALSE(program.ended());
  const auto homeBefore = Entries(home);
  fs::create_hard_link(home + "/EMPTY.QX7", temp / "hard.json");
  for (const std::string& path : {home + "/EMPTY.QX7", temp / "hard.json"}) {
    const auto run = Quill({"export", "--format", "json", "--output", path});
    EXPECT_EQ(run.status, 2) << path;
    EXPECT_EQ(run.errors, "quillbox export: Will not write over QuillBox's own file EMPTY.QX7.\n");
  }
  EXPECT_EQ(Entries(home), homeBefore);
  // The program still has its catalog whole: View Data shows the disk.
  program.Keys("av");
  EXPECT_NE(program.screen().find("WORK"), std::string::npos) << program.screen();
  program.Keys("\x1b\x1b");
}

TEST_F(ShellOutputTest, AnOutputFileIsReplacedWholeOrNotAtAll) {
  const std::string csv = Csv();
  const std::string out = temp.Write("out/catalog.csv", "the old export\n");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  fs::create_symlink("catalog.csv", temp / "out/link.csv");

  // Through the link: the file it leads to is replaced, the link stays,
  // the old file's permissions go to the new one, nothing else is left.
  auto run = Quill({"export", "--format", "csv", "--output", temp / "out/link.csv"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(ReadWhole(out), csv);
  EXPECT_TRUE(fs::is_symlink(temp / "out/link.csv"));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(temp / "out").size(), 2u);

  // A write that fails half way (a file size limit, as a full disk stops
  // a write): the old file stays whole, and no temporary is left. (The
  // limit leaves room for the message on standard error.)
  Catalog big;
  ASSERT_TRUE(test::WriteCatalogFixture(big, home, "BIG.QX7",
                                        {{"DISK1", 10, test::NumberedFiles("F", 400)}})
                  .ok());
  big.Close();
  WriteAll(out, "the old export\n");
  std::string errors;
  const std::string limited = "prlimit --fsize=4096 \"$QB\" --home \"$HOME_DIR\" ";
  EXPECT_EQ(Shell(limited + "export --catalog BIG --format json --output " + fattest::Quote(out),
                  &errors),
            2);
  EXPECT_EQ(errors, "quillbox export: cannot write " + out + ": File too large\n");
  EXPECT_EQ(Shell(limited + "report --catalog BIG --output " + fattest::Quote(out), &errors), 2);
  EXPECT_EQ(errors, "quillbox report: cannot write " + out + ": File too large\n");
  EXPECT_EQ(ReadWhole(out), "the old export\n");
  EXPECT_EQ(Entries(temp / "out").size(), 2u);

  // A folder that takes no new file: refused before anything is written.
  ASSERT_EQ(::chmod((temp / "out").c_str(), 0500), 0);
  if (::access((temp / "out").c_str(), W_OK) != 0) {
    run = Quill({"export", "--format", "csv", "--output", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "quillbox export: cannot create " + out + ": Permission denied\n");
    EXPECT_EQ(ReadWhole(out), "the old export\n");
  }
  ASSERT_EQ(::chmod((temp / "out").c_str(), 0700), 0);
}

// Every write, flush and rename of an output failing in turn: the old file
// stays whole (or, where only the flush of its folder failed after the
// rename, the new one is whole), and nothing else is left beside it.
TEST_F(ShellOutputTest, EveryFailedStepLeavesTheOldOutputWhole) {
  // Large enough to be written in more than one piece.
  Catalog big;
  std::vector<test::FixtureDisk> disks;
  for (int d = 1; d <= 60; ++d)
    disks.push_back(
        {"DISK" + std::to_string(d), d % 3 == 0 ? -1 : d, test::NumberedFiles("F", 1000)});
  ASSERT_TRUE(test::WriteCatalogFixture(big, home, "BIG.QX7", disks).ok());
  big.Close();
  const std::string out = temp.Write("out/big.csv", "old");
  const HomeFinder findHome = [this](std::string& found) {
    found = home;
    return true;
  };
  const std::vector<std::string> args = {"export", "--catalog", "BIG", "--format",
                                         "csv",    "--output",  out};
  int clean = -1;
  std::map<FaultOp, long> calls;
  {
    const ScopedFaultPlan counting({});
    clean = RunShellCommand(findHome, args);
    for (const FaultOp op : {FaultOp::kWrite, FaultOp::kFlush, FaultOp::kRename})
      calls[op] = FaultCallCount(op);
  }
  ASSERT_EQ(clean, 0);
  const std::string whole = ReadWhole(out);
  EXPECT_GE(calls[FaultOp::kWrite], 2);
  EXPECT_GE(calls[FaultOp::kFlush], 1);
  EXPECT_GE(calls[FaultOp::kRename], 1);
  int failed = 0;
  for (const auto& [op, count] : calls) {
    for (long k = 1; k <= count; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " of op " + std::to_string(static_cast<int>(op)));
      WriteAll(out, "old");
      int status = -1;
      {
        const ScopedFaultPlan plan({op, k, ENOSPC, true});
        status = RunShellCommand(findHome, args);
      }
      if (status == 0) {
        EXPECT_EQ(ReadWhole(out), whole);
      } else {
        ++failed;
        EXPECT_EQ(status, 2);
        EXPECT_EQ(ReadWhole(out), "old");
      }
      EXPECT_EQ(Entries(temp / "out").size(), 1u);
    }
  }
  EXPECT_GE(failed, 3);
}

TEST_F(ShellOutputTest, AKilledExportLeavesTheOldFileOrTheNewOne) {
  Catalog big;
  std::vector<test::FixtureDisk> disks;
  for (int d = 1; d <= 60; ++d)
    disks.push_back({"DISK" + std::to_string(d), d, test::NumberedFiles("F", 1000)});
  ASSERT_TRUE(test::WriteCatalogFixture(big, home, "BIG.QX7", disks).ok());
  big.Close();
  const std::string out = temp / "out/big.json";
  const std::vector<std::string> args = {QB_BINARY, "--home",   home,   "export",   "--catalog",
                                         "BIG",     "--format", "json", "--output", out};
  temp.MakeFolder("out");
  ASSERT_EQ(testing::RunProgram(args).status, 0);
  const std::string whole = ReadWhole(out);
  std::mt19937 random(1993);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int killedEarly = 0;
  for (int round = 0; round < 25; ++round) {
    WriteAll(out, "old");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killedEarly;
    const std::string left = ReadWhole(out);
    EXPECT_TRUE(left == "old" || left == whole) << "round " << round << ": " << left.size();
    // Beside it at most what a kill between naming the new file and its
    // rename leaves: a hidden name of the killed process.
    for (const auto& [name, bytes] : Entries(temp / "out")) {
      if (name == "big.json") continue;
      EXPECT_EQ(name.rfind(".qbcopy-" + std::to_string(pid) + "-", 0), 0u) << name;
    }
  }
  EXPECT_GT(killedEarly, 0);
  // The next output into the folder takes away what dead processes left,
  // and nothing else.
  const std::string dead = temp.Write("out/.qbcopy-" + std::to_string(DeadPid()) + "-0.tmp", "x");
  const std::string live = temp.Write("out/.qbcopy-" + std::to_string(::getpid()) + "-0.tmp", "x");
  const std::string users = temp.Write("out/.qbcopy-notes.tmp", "x");
  ASSERT_EQ(testing::RunProgram(args).status, 0);
  EXPECT_EQ(ReadWhole(out), whole);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(users));
  EXPECT_EQ(Entries(temp / "out").size(), 3u);
}

TEST_F(ShellOutputTest, AFifoIsWrittenAsItIsButNeverWaitedOn) {
  const test::Watchdog watchdog(60);
  const std::string fifo = temp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing reads it: refused at once.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"export", "--format", "csv", "--output", fifo},
        std::vector<std::string>{"report", "--output", fifo}}) {
    const auto start = std::chrono::steady_clock::now();
    const auto run = Quill(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors,
              "quillbox " + command[0] + ": cannot write " + fifo + ": no process reads it\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  // A reader takes every byte through the fifo, which stays a fifo. Until
  // the reader has it open the export is refused, and tried again.
  std::string read;
  std::thread reader([&] { read = ReadWhole(fifo); });
  testing::RunResult run;
  for (int tries = 0; tries < 500; ++tries) {
    run = Quill({"export", "--format", "csv", "--output", fifo});
    if (run.status != 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(run.status, 0) << run.errors;
  reader.join();
  EXPECT_EQ(read, Csv());
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Character devices are written as they are.
  EXPECT_EQ(Quill({"export", "--format", "csv", "--output", "/dev/null"}).status, 0);
  const auto full = Quill({"report", "--output", "/dev/full"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.errors, "quillbox report: cannot write /dev/full: No space left on device\n");
}

// Each command whose standard output cannot be written (/dev/full) ends
// with status 2 and one line that says so, whatever else it did.
TEST_F(ShellOutputTest, EveryCommandChecksItsStandardOutput) {
  const std::string image = MakeImage("tools.img", "TOOLS", {{"T.TXT", "t"}});
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"find", "find A.TXT"},
      {"find", "find --disk WORK"},
      {"list", "list"},
      {"report", "report"},
      {"export", "export --format csv"},
      {"export", "export --format html"},
      {"add", "add --quiet " + fattest::Quote(image)},
      {"repair", "repair FIXED"},
      {"list", "list --help"},
  };
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(command);
    std::string errors;
    EXPECT_EQ(Shell("\"$QB\" --home \"$HOME_DIR\" " + command + " >/dev/full", &errors), 2);
    EXPECT_EQ(errors,
              "quillbox " + name + ": cannot write standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace qb::shelltest
