// add as a process: diskettes with and without labels, labels met twice,
// catalogs that grow, a catalog held by a running full-screen program,
// diskettes that can be read only in part, folders of many files hashed,
// images changed while they are read, and whole shelves (--each).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "catalog/catalog_format.h"
#include "catalog/rounding.h"
#include "platform/shelf_index.h"
#include "shell/shell_test_support.h"
#include "support/catalog_reads.h"
#include "support/modes_bind_root.h"
#include "support/program_peer.h"
#include "support/watchdog.h"

namespace qb::shelltest {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::uint64_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// Another program changing a file over and over until it is stopped: each
// turn rewrites 4 KiB of its last 256 KiB, appends 4 KiB, or touches its
// times. It makes the file ready once it has changed it.
class FileChanger {
 public:
  FileChanger(const std::string& path, const std::string& how, const std::string& ready) {
    static constexpr const char* kScript =
        "import os, sys, time\n"
        "path, how, ready = sys.argv[1:4]\n"
        "fd = os.open(path, os.O_WRONLY | (os.O_APPEND if how == 'append' else 0))\n"
        "end = os.fstat(fd).st_size\n"
        "turn = 0\n"
        "while True:\n"
        "    turn += 1\n"
        "    block = bytes([turn % 251]) * 4096\n"
        "    if how == 'rewrite':\n"
        "        os.pwrite(fd, block, end - 4096 * (1 + turn % 64))\n"
        "    elif how == 'append':\n"
        "        os.write(fd, block)\n"
        "        time.sleep(0.001)\n"
        "    else:\n"
        "        os.utime(path)\n"
        "    if turn == 1:\n"
        "        open(ready, 'w').close()\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("python3", "python3", "-c", kScript, path.c_str(), how.c_str(), ready.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int tries = 0; tries < 1000 && !std::filesystem::exists(ready); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started_ = std::filesystem::exists(ready);
  }
  ~FileChanger() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  FileChanger(const FileChanger&) = delete;
  FileChanger& operator=(const FileChanger&) = delete;
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// The processor time, user and system, of the children waited for.
double ProcessorSeconds(const struct rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The digests a tool gives every file below folder, by file name.
std::map<std::string, std::string> ToolDigests(const std::string& tool, const std::string& folder) {
  std::string out;
  EXPECT_EQ(fattest::Sh("cd " + fattest::Quote(folder) +
                            " && find . -type f ! -name .volume-label -exec " + tool + " {} +",
                        &out),
            0);
  std::map<std::string, std::string> digests;
  for (const std::string& line : Lines(out)) {
    const std::size_t gap = line.find("  ");
    digests[line.substr(line.rfind('/') + 1)] = line.substr(0, gap);
  }
  return digests;
}

// A shell script run beside the test in a process group of its own, ended
// with its group when the test is done with it.
class BackgroundScript {
 public:
  explicit BackgroundScript(const std::string& script) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  ~BackgroundScript() { Stop(); }
  BackgroundScript(const BackgroundScript&) = delete;
  BackgroundScript& operator=(const BackgroundScript&) = delete;

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(ShellTest, AddReadsLabelledDiskettesAndSkipsUnlabelledOnes) {
  const std::string work =
      MakeImage("work.img", "WORK1", {{"README.TXT", "r"}, {"SUB/NOTES.DOC", "n"}});
  const std::string bare = MakeImage("bare.img", "", {{"A.TXT", "a"}});
  const auto run = Quill({"add", work, bare});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "1 added, 0 updated, 1 skipped\n");
  EXPECT_EQ(run.errors, bare + ": no volume label\n");
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].name, "WORK1");
  EXPECT_EQ(disks[0].files, (Files{{"README.TXT", ""}, {"NOTES.DOC", ""}}));
  EXPECT_EQ(disks[0].freeK, DivideHalfEven(fattest::MtoolsFreeBytes(work), 1024));
  Catalog catalog;
  ASSERT_TRUE(catalog.LoadForReading(home, "EMPTY.QX7").ok());
  EXPECT_EQ(catalog.capacity(), 10);  // a new catalog has room for at least 10
  // Nothing was written to either diskette.
  EXPECT_EQ(fattest::MtoolsLabel(bare), "");
}

TEST_F(ShellTest, AddNamesUnlabelledDiskettesAfterTheirFileOrFolder) {
  struct Case {
    std::string file;
    std::string label;
  };
  const std::vector<Case> cases = {
      {"plain.img", "PLAIN"},     {"two words and more.img", "TWO WORDS A"},
      {"a:b*c?d.e.img", "ABCDE"},  // characters a label may not hold are dropped
      {"café.img", "CAF\x82"},     // code page 437 where it has the letter
      {"x€y.img", "XY"},           // and dropped where it has none
  };
  std::vector<std::string> args = {"add", "--label-from-name"};
  for (const Case& c : cases) args.push_back(MakeImage(c.file, "", {{"F.TXT", c.file}}));
  // A folder is a diskette too, named after the folder.
  const std::string folder = temp / "my folder";
  temp.Write("my folder/X.TXT", "x");
  args.push_back(folder + "/");
  const auto run = Quill(args);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "6 added, 0 updated, 0 skipped\n");
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(disks[i].name, cases[i].label) << cases[i].file;
    EXPECT_EQ(fattest::MtoolsLabel(args[i + 2]), "")
        << "no label is written onto " << cases[i].file;
  }
  EXPECT_EQ(disks.back().name, "MY FOLDER");
  EXPECT_EQ(disks.back().files, (Files{{"X.TXT", ""}}));
}

TEST_F(ShellTest, DistinctFileNamesGiveDistinctDiskNamesAndTheSummarySaysWhichWereShortened) {
  // 150 unlabelled images whose names share their first 11 characters,
  // and one whose name no other shares.
  const std::string folder = temp.MakeFolder("numbered");
  ASSERT_EQ(fattest::Sh("set -e; cd " + fattest::Quote(folder) +
                        "; mkfs.fat -C first.img 160 >/dev/null; for n in $(seq -w 1 150); do cp "
                        "first.img IMAGE-NUMBER-$n.img; done; mv first.img plain.img"),
            0);
  std::vector<std::string> args = {"add", "--label-from-name", "--quiet", folder + "/plain.img"};
  std::string summary;
  std::vector<std::string> names = {"PLAIN"};
  for (int n = 1; n <= 150; ++n) {
    char number[4];
    std::snprintf(number, sizeof number, "%03d", n);
    const std::string path = folder + "/IMAGE-NUMBER-" + number + ".img";
    args.push_back(path);
    names.push_back(std::string("IMAGE-NU") + number);
    summary += path + ": disk IMAGE-NU" + number + " (IMAGE-NUMBER-" + number +
               " shortened to its first 8 and last 3 characters)\n";
  }
  const auto run = Quill(args);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, summary + "151 added, 0 updated, 0 skipped\n");
  std::vector<std::string> catalogued;
  for (const CataloguedDisk& disk : Disks()) catalogued.push_back(disk.name);
  EXPECT_EQ(catalogued, names);

  // Another run (find -exec ... + may split a long list) names its images
  // the same way: the rest of the numbers are updated, not added again.
  const auto again = Quill({"add", "--label-from-name", "--replace",
                            folder + "/IMAGE-NUMBER-149.img", folder + "/IMAGE-NUMBER-150.img"});
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(Lines(again.output).back(), "0 added, 2 updated, 0 skipped");
}

TEST_F(ShellTest, AddSkipsALabelMetAgainUnlessReplacingWhichKeepsComments) {
  const std::string first = MakeImage("first.img", "TWIN", {{"KEEP.TXT", "k"}, {"GONE.TXT", "g"}});
  const std::string again = MakeImage("again.img", "TWIN", {{"KEEP.TXT", "k2"}, {"NEW.TXT", "n"}});
  // Met twice in one run: the second is skipped.
  auto run = Quill({"add", first, again});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "1 added, 0 updated, 1 skipped\n");
  EXPECT_EQ(run.errors, again + ": disk TWIN is already in the catalog\n");
  Comment(home, "EMPTY.QX7", "TWIN", "KEEP.TXT", "kept comment");
  const std::string before = ReadWhole(home + "/EMPTY.QX7");

  // Already in the catalog: skipped, and the catalog is not touched.
  run = Quill({"add", again});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, again + ": disk TWIN is already in the catalog\n");
  EXPECT_EQ(ReadWhole(home + "/EMPTY.QX7"), before);

  // --replace reads it again as answering Y does: the comment goes with its file.
  run = Quill({"add", "--replace", again});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "0 added, 1 updated, 0 skipped\n");
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].files, (Files{{"KEEP.TXT", "kept comment"}, {"NEW.TXT", ""}}));
}

TEST_F(ShellTest, AFullCatalogGrowsToTakeEveryDiskette) {
  ASSERT_TRUE(CreateCatalog(home, "SMALL.QX7", 2).ok());
  std::vector<std::string> args = {"add", "--catalog", "small", "--quiet"};
  for (int i = 1; i <= 5; ++i)
    args.push_back(MakeImage("d" + std::to_string(i) + ".img", "D" + std::to_string(i),
                             {{"F" + std::to_string(i) + ".TXT", "x"}}, true));
  const auto run = Quill(args);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "5 added, 0 updated, 0 skipped\n");
  const auto disks = Disks("SMALL.QX7");
  ASSERT_EQ(disks.size(), 5u);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(disks[static_cast<std::size_t>(i - 1)].name, "D" + std::to_string(i));
    EXPECT_EQ(disks[static_cast<std::size_t>(i - 1)].files,
              (Files{{"F" + std::to_string(i) + ".TXT", ""}}));
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/&&temp.QX7"));

  // The rebuild moves every list, of this run and of those before: the
  // index's rows move with them and stay current.
  ASSERT_TRUE(CreateCatalog(home, "GROW.QX7", 2).ok());
  ASSERT_EQ(Quill({"add", "--catalog", "grow", "--quiet", args[4], args[5]}).status, 0);
  ASSERT_EQ(
      Quill({"add", "--catalog", "grow", "--quiet", "--replace", args[4], args[6], args[7]}).status,
      0);
  const auto full = Quill({"export", "--catalog", "grow", "--format", "csv", "--full"});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.errors, "");
  for (int i = 1; i <= 4; ++i)
    EXPECT_NE(full.output.find(",\\F" + std::to_string(i) + ".TXT,"), std::string::npos)
        << full.output;
}

TEST_F(ShellTest, AFullCatalogOf999DisksGrowsPast999) {
  {
    ASSERT_TRUE(CreateCatalog(home, "BIG.QX7", 999).ok());
    Catalog catalog;
    ASSERT_TRUE(catalog.Load(home, "BIG.QX7").ok());
    std::vector<DiskSlot> slots;
    ASSERT_TRUE(test::ReadInto(catalog.ReadSlots(), slots));
    for (int i = 0; i < 999; ++i) {
      std::int32_t listPos = 0;
      ASSERT_TRUE(catalog.AppendFileEntries({"F" + std::to_string(i) + ".TXT"}, listPos).ok());
      slots[static_cast<std::size_t>(i)] = {FixedText("N" + std::to_string(i), kDiskNameSize),
                                            listPos, 1, 7};
    }
    ASSERT_TRUE(catalog.WriteAllSlots(slots).ok());
  }
  const std::string extra1 = MakeImage("x1.img", "EXTRA1", {{"E1.TXT", "1"}}, true);
  const std::string extra2 = MakeImage("x2.img", "EXTRA2", {{"E2.TXT", "2"}}, true);
  const auto run = Quill({"add", "--catalog", "BIG.QX7", extra1, extra2});
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto disks = Disks("BIG.QX7");
  ASSERT_EQ(disks.size(), 1001u);
  EXPECT_EQ(disks[998].name, "N998");
  EXPECT_EQ(disks[998].files, (Files{{"F998.TXT", ""}}));
  EXPECT_EQ(disks[999].name, "EXTRA1");
  EXPECT_EQ(disks[1000].name, "EXTRA2");
  Catalog catalog;
  ASSERT_TRUE(catalog.LoadForReading(home, "BIG.QX7").ok());
  EXPECT_GE(catalog.capacity(), 1001);
}

TEST_F(ShellTest, ACatalogHeldByTheFullScreenProgramIsNotChanged) {
  ASSERT_TRUE(CreateCatalog(home, "EMPTY.QX7", 10).ok());
  const std::string work = MakeImage("work.img", "WORK1", {{"A.TXT", "a"}});
  test::ProgramPeer program(home, {{'A', work}});
  ASSERT_FALSE(program.ended());
  const std::string before = ReadWhole(home + "/EMPTY.QX7");
  const auto run = Quill({"add", work});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "quillbox add: Database EMPTY.QX7 is in use by another QuillBox; not changed.\n");
  EXPECT_EQ(ReadWhole(home + "/EMPTY.QX7"), before);
  // A reader is never kept out by the writer's lock.
  const auto list = Quill({"list"});
  EXPECT_EQ(list.status, 0) << list.errors;
}

// add racing a full-screen QuillBox that compresses the catalog over and
// over, started while add holds it (or just after): each is refused while
// the other holds the catalog, and in the end every disk add took is there,
// in a sound catalog, which the full-screen program then holds and writes.
TEST_F(ShellTest, AddRacingAFullScreenCompressLosesNoDisk) {
  std::vector<std::string> args = {"add", "--quiet"};
  for (int n = 1; n <= 150; ++n)
    args.push_back(MakeImage("r" + std::to_string(n) + ".img", "R" + std::to_string(n), {}, true));
  ASSERT_EQ(Quill({"add", "--quiet", args.back()}).status, 0);
  args.pop_back();
  testing::RunResult added;
  std::thread adder([&] { added = Quill(args); });
  // The full-screen program starts once add holds the catalog's lock (as
  // /proc/locks shows it), or after add if that is never seen.
  const std::string inode = ":" + std::to_string(InodeOf(home + "/EMPTY.QX7")) + " ";
  for (int tries = 0; tries < 2000 && ReadWhole("/proc/locks").find(inode) == std::string::npos;
       ++tries)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  test::ProgramPeer program(home, {});
  for (int k = 0; k < 30; ++k) program.Keys("tc\x1b");
  adder.join();
  EXPECT_EQ(added.status, 0) << added.errors;
  EXPECT_EQ(added.output, "149 added, 0 updated, 0 skipped\n");
  // add has ended: the full-screen program takes the catalog at its next command.
  program.Keys("tc");
  EXPECT_EQ(program.MessageBox(), "Database EMPTY.QX7 compressed O.K.");
  program.Keys("\x1b");
  Catalog catalog;
  ASSERT_TRUE(catalog.LoadForReading(home, "EMPTY.QX7").ok());
  EXPECT_TRUE(catalog.CheckSound().ok());
  EXPECT_EQ(catalog.usedCount(), 150);
}

TEST_F(ShellTest, PartlyReadableAndUnreadableDiskettesAreReportedPerPath) {
  const std::string partly =
      MakeImage("partly.img", "PARTLY", {{"SUB/B.TXT", "b"}, {"A.TXT", "a"}}, true);
  // 720K: the data area starts at 7168; the folder's cluster is cut off.
  std::filesystem::resize_file(partly, 7168);
  const std::string junk = temp.Write("junk.img", std::string(5000, 'j'));
  const std::string missing = temp / "missing.img";
  // A symbolic link loop is told as a loop, not as a missing file.
  const std::string loop = temp / "loop.img";
  std::filesystem::create_symlink("loop.img", loop);
  const auto run = Quill({"add", partly, junk, missing, loop});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "1 added, 0 updated, 3 skipped\n");
  const auto errors = Lines(run.errors);
  ASSERT_EQ(errors.size(), 4u) << run.errors;
  EXPECT_EQ(errors[0], partly + ": disk PARTLY added to database; could not read A:\\SUB\\");
  EXPECT_EQ(errors[1].rfind(junk + ": Disk drive or diskette read error", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2], missing + ": No such file or directory");
  EXPECT_EQ(errors[3], loop + ": Too many levels of symbolic links");
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].files, (Files{{"A.TXT", ""}}));
  EXPECT_EQ(std::filesystem::file_size(partly), 7168u);
}

// A path that holds a newline, an escape sequence or bytes that are not
// UTF-8 forges no line and sends the terminal nothing: it is shown quoted
// as ls quotes it for the shell. Other paths are shown as they are.
TEST_F(ShellTest, AddShowsHostilePathsQuoted) {
  const std::string plain = MakeImage("caf\xc3\xa9 bare.img", "", {});
  const std::string newline = MakeImage("new\nline.img", "", {});
  const std::string escape = temp / "\x1b[2J\x1b]0;owned\x07.img";
  const std::string latin1 = temp / "caf\xe9.img";
  const auto run = Quill({"add", "--quiet", plain, newline, escape, latin1});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            plain + ": no volume label\n'" + temp.path() +
                "/new'$'\\n''line.img': no volume label\n'" + temp.path() +
                "/'$'\\033''[2J'$'\\033'']0;owned'$'\\a''.img': No such file or directory\n'" +
                temp.path() + "/caf'$'\\351''.img': No such file or directory\n");
}

// Two homes whose catalog is one file elsewhere, linked from each: a run
// of add that grows the catalog through one home writes that file, and the
// other home sees every disk.
TEST_F(ShellTest, ACatalogLinkedFromTwoHomesGrowsWhereItLies) {
  const std::string shared = temp.MakeFolder("shared");
  const std::string other = temp.MakeFolder("other-home");
  ASSERT_TRUE(CreateCatalog(shared, "CAT.QX7", 10).ok());
  std::filesystem::create_symlink(shared + "/CAT.QX7", home + "/EMPTY.QX7");
  std::filesystem::create_symlink(shared + "/CAT.QX7", other + "/EMPTY.QX7");
  std::vector<std::string> args = {"add", "--quiet"};
  for (int n = 1; n <= 12; ++n)
    args.push_back(MakeImage("d" + std::to_string(n) + ".img", "D" + std::to_string(n), {}, true));
  const auto run = Quill(args);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::is_symlink(home + "/EMPTY.QX7"));
  const auto list = testing::RunProgram({QB_BINARY, "--home", other, "list"});
  EXPECT_EQ(list.status, 0) << list.errors;
  EXPECT_EQ(Lines(list.output).size(), 12u);
  EXPECT_EQ(Disks().size(), 12u);
}

// Diskettes are read on several threads at once and finish in any order:
// the catalog and the messages still follow the order of the paths, across
// more paths than are ever read ahead.
TEST_F(ShellTest, ManyDiskettesAreFiledAndToldInPathOrder) {
  // The first diskette is gzipped: decoding it in a child takes longest.
  const std::string template720 = MakeImage("template.img", "", {{"A.TXT", "a"}}, true);
  std::vector<std::string> args = {"add"};
  std::vector<std::string> expectedDisks;
  std::string expectedErrors;
  for (int k = 0; k < 40; ++k) {
    const std::string path = temp / ("d" + std::to_string(k) + ".img");
    const std::string label = "DISK" + std::to_string(k % 37);  // 37..39 repeat 0..2
    if (k % 9 == 4) {                                           // missing
      expectedErrors += path + ": No such file or directory\n";
    } else if (k % 7 == 3) {  // unlabelled
      std::filesystem::copy_file(template720, path);
      expectedErrors += path + ": no volume label\n";
    } else {
      std::filesystem::copy_file(template720, path);
      EXPECT_EQ(fattest::Sh("mlabel -i " + fattest::Quote(path) + " ::" + label), 0);
      if (k >= 37) {
        expectedErrors += path + ": disk " + label + " is already in the catalog\n";
      } else {
        expectedDisks.push_back(label);
      }
    }
    args.push_back(path);
  }
  ASSERT_EQ(fattest::Sh("gzip " + fattest::Quote(args[1])), 0);
  args[1] += ".gz";
  const auto run = Quill(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, expectedErrors);
  const int skipped = static_cast<int>(40 - expectedDisks.size());
  EXPECT_EQ(run.output, std::to_string(expectedDisks.size()) + " added, 0 updated, " +
                            std::to_string(skipped) + " skipped\n");
  std::vector<std::string> names;
  for (const auto& disk : Disks()) names.push_back(disk.name);
  EXPECT_EQ(names, expectedDisks);
}

TEST_F(ShellTest, ADamagedCatalogEndsTheRunUnwritten) {
  ASSERT_TRUE(CreateCatalog(home, "EMPTY.QX7", 10).ok());
  std::filesystem::resize_file(home + "/EMPTY.QX7", 50);  // shorter than its slots
  const std::string before = ReadWhole(home + "/EMPTY.QX7");
  const auto run = Quill({"add", MakeImage("w.img", "W", {{"A.TXT", "a"}}, true)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors.rfind("quillbox add: Database EMPTY.QX7 is damaged", 0), 0u) << run.errors;
  EXPECT_EQ(ReadWhole(home + "/EMPTY.QX7"), before);
}

// A folder of many files, each read through the drive for its digests: the
// time grows with the number of files, not with its square (as it would if
// each file's open listed its whole folder again), and each digest is the one
// sha1sum and md5sum give. The names are no DOS names: each file, and the
// folder half of them lie in, is reached through its alias.
TEST_F(ShellTest, HashingAFolderTakesTimeInProportionToItsFiles) {
  const auto makeFolder = [&](const std::string& name, int files) {
    const std::string folder = temp.MakeFolder(name);
    temp.Write(name + "/.volume-label", name + "\n");
    for (int n = 0; n < files; ++n)
      temp.Write(
          name + (n % 2 == 0 ? "/" : "/Sub Folder/") + "File number " + std::to_string(n) + ".txt",
          "contents of file " + std::to_string(n) + "\n");
    return folder;
  };
  // The processor time of add, which a busy machine changes far less than
  // the time on the clock: the least of two runs, the second one reading
  // the disk again.
  const auto seconds = [&](const std::string& folder) {
    double least = 1e9;
    for (int run = 0; run < 2; ++run) {
      struct rusage before {};
      struct rusage after {};
      ::getrusage(RUSAGE_CHILDREN, &before);
      const auto added = Quill({"add", "--quiet", "--replace", folder});
      ::getrusage(RUSAGE_CHILDREN, &after);
      EXPECT_EQ(added.status, 0) << added.errors;
      least = std::min(least, ProcessorSeconds(after) - ProcessorSeconds(before));
    }
    return least;
  };
  constexpr int kFiles = 1000;
  const std::string large = makeFolder("large", 4 * kFiles);
  const double small = seconds(makeFolder("small", kFiles));
  const double four = seconds(large);
  // Room for a busy machine; the square would make it sixteen times.
  EXPECT_LT(four, 8 * small) << small << " s for " << kFiles << " files, " << four << " s for "
                             << 4 * kFiles;

  const auto info = Quill({"info", "--json", "large"});
  ASSERT_EQ(info.status, 0) << info.errors;
  const std::vector<std::string> files =
      JsonLines(info.output, "d['files']", {"long_name", "md5", "sha1"});
  ASSERT_EQ(files.size(), static_cast<std::size_t>(4 * kFiles));
  const auto md5 = ToolDigests("md5sum", large);
  const auto sha1 = ToolDigests("sha1sum", large);
  for (const std::string& line : files) {
    const std::size_t tab = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab + 1);
    const std::string name = line.substr(0, tab);
    SCOPED_TRACE(name);
    ASSERT_EQ(md5.count(name), 1u);
    EXPECT_EQ(line.substr(tab + 1, tab2 - tab - 1), md5.at(name));
    EXPECT_EQ(line.substr(tab2 + 1), sha1.at(name));
  }
}

// Another program writes to an image over and over (or only touches it)
// while add, or hash, reads it: each read skips it as a read error that
// says why, and nothing of it is recorded.
TEST_F(ShellTest, AnImageChangedWhileItIsReadIsSkippedAndNothingIsRecorded) {
  using fattest::Quote;
  const std::string image = temp / "changing.img";
  const std::string note = temp.Write("NOTE.TXT", "note");
  ASSERT_EQ(fattest::Sh("mkfs.fat -C -n CHANGING " + Quote(image) + " 16384 >/dev/null"), 0);
  ASSERT_EQ(fattest::Sh("mcopy -i " + Quote(image) + " " + Quote(note) + " ::NOTE.TXT"), 0);
  // Catalogued unhashed while it was left alone.
  ASSERT_EQ(Quill({"add", "--no-hash", image}).status, 0);
  const std::string skipped = image +
                              ": Disk drive or diskette read error -- unable to add to database. "
                              "The diskette changed while it was read.\n";
  for (const char* how : {"rewrite", "append", "touch"}) {
    SCOPED_TRACE(how);
    const std::string ready = temp / (std::string(how) + ".ready");
    const FileChanger changer(image, how, ready);
    ASSERT_TRUE(changer.started());
    for (int run = 0; run < 3; ++run) {
      const auto added = Quill({"add", "--catalog", "OTHER", image});
      EXPECT_EQ(added.status, 1);
      EXPECT_EQ(added.output, "0 added, 0 updated, 1 skipped\n");
      EXPECT_EQ(added.errors, skipped);
      const auto hashed = Quill({"hash", "CHANGING"});
      EXPECT_EQ(hashed.status, 1);
      EXPECT_EQ(Lines(hashed.output).back(), "0 hashed, 1 not hashed");
      EXPECT_EQ(hashed.errors, "CHANGING: " + skipped);
    }
  }
  EXPECT_TRUE(Disks("OTHER.QX7").empty());
  const auto info = Quill({"info", "--json", "CHANGING"});
  ASSERT_EQ(info.status, 0) << info.errors;
  EXPECT_EQ(JsonLines(info.output, "[d['source']]", {"hashed"}), std::vector<std::string>{"False"});
  EXPECT_EQ(JsonLines(info.output, "[d['source']['image']]", {"crc32", "md5", "sha1"}),
            std::vector<std::string>{"~\t~\t~"});
}

// add --each tells every place below its folders that it did not look
// into, one line each in path order, counts each as skipped and ends with
// status 1: a folder below the depth limit, a folder and an image it may
// not read (the modes bind root too here), a link. What holds no diskette
// (a text, hidden names) is not told.
TEST_F(ShellTest, AddEachTellsWhatTheShelfLeftOut) {
  namespace fs = std::filesystem;
  const std::string shelf = temp.MakeFolder("shelf");
  MakeImage("shelf/top.img", "TOP", {{"A.TXT", "a"}});
  std::string deep = "shelf";
  for (int level = 0; level <= ShelfIndex::kMaxDepth; ++level) deep += "/d";
  fs::create_directories(temp / deep);
  MakeImage(deep + "/bottom.img", "BOTTOM", {});
  fs::create_directories(shelf + "/closed");
  MakeImage("shelf/closed/inside.img", "INSIDE", {});
  const std::string locked = MakeImage("shelf/locked.img", "LOCKED", {});
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod((shelf + "/closed").c_str(), 0), 0);
  fs::create_symlink(shelf + "/top.img", shelf + "/link.img");
  temp.Write("shelf/notes.txt", "not a diskette");
  MakeImage("shelf/.hidden.img", "HIDDEN", {});

  const auto run =
      testing::RunProgram(test::BoundByModes({QB_BINARY, "--home", home, "add", "--each", shelf}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "1 added, 0 updated, 4 skipped\n");
  EXPECT_EQ(run.errors, shelf + "/closed: not searched: Permission denied\n" + temp / deep +
                            ": not searched: below the depth limit of " +
                            std::to_string(ShelfIndex::kMaxDepth) + " folders\n" + shelf +
                            "/link.img: not followed: a symbolic link\n" + shelf +
                            "/locked.img: not read: Permission denied\n");
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].name, "TOP");

  // A folder that is not there holds no diskette, and says why.
  const auto missing = Quill({"add", "--each", temp / "missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors, temp / "missing" +
                                ": not searched: No such file or directory\n"
                                "quillbox add: no diskette found below the folders given\n");
}

// add --each over a shelf that another program is writing an image into:
// the run ends, the image not yet whole is told and not catalogued, and a
// run after it is whole catalogues it whole.
TEST_F(ShellTest, AddEachOverAShelfBeingWrittenTellsTheImageNotYetWhole) {
  namespace fs = std::filesystem;
  const test::Watchdog watchdog(120);
  const std::string writing = temp.MakeFolder("writing");
  const std::string shelf = temp.MakeFolder("shelf");
  // Compressed images: each is decoded in a process of its own, so that the
  // writer writes again while the walk goes on.
  for (int n = 1; n <= 6; ++n) {
    const std::string image = MakeImage("shelf/disk" + std::to_string(n) + ".img",
                                        "DISK" + std::to_string(n), {{"F.TXT", "f"}}, true);
    ASSERT_EQ(fattest::Sh("gzip " + fattest::Quote(image)), 0);
  }
  const std::string source = MakeImage("source.img", "GROWN", {{"G.TXT", "g"}}, true);
  const std::string growing = writing + "/growing.img";
  // The writer copies the image's sectors one at a time in order, all but
  // the boot sector, as a copy that writes it last would.
  const std::size_t sectors = fs::file_size(source) / 512;
  BackgroundScript writer("i=1; while [ $i -lt " + std::to_string(sectors) + " ]; do dd if=" +
                          fattest::Quote(source) + " of=" + fattest::Quote(growing) +
                          " bs=512 count=1 skip=$i seek=$i conv=notrunc status=none; i=$((i+1)); "
                          "done");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code error;
  while (fs::file_size(growing, error) < 1024 || error) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the writer wrote nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto run = Quill({"add", "--each", writing, shelf});
  writer.Stop();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "6 added, 0 updated, 1 skipped\n");
  EXPECT_EQ(run.errors, growing + ": not read: it changed while the shelf was searched\n");
  EXPECT_EQ(Disks().size(), 6u);

  ASSERT_EQ(fattest::Sh("dd if=" + fattest::Quote(source) + " of=" + fattest::Quote(growing) +
                        " conv=notrunc status=none"),
            0);
  const auto whole = Quill({"add", "--each", writing});
  EXPECT_EQ(whole.status, 0) << whole.errors;
  EXPECT_EQ(whole.output, "1 added, 0 updated, 0 skipped\n");
  const auto disks = Disks();
  ASSERT_EQ(disks.size(), 7u);
  EXPECT_EQ(disks.back().name, "GROWN");
  EXPECT_EQ(disks.back().files, (Files{{"G.TXT", ""}}));
}

}  // namespace
}  // namespace qb::shelltest
