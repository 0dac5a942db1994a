// Files written into Linux folders under no name (O_TMPFILE) or, on a file
// system without such files, under a hidden temporary name: nothing shows
// in the folder but the whole file put in place, a file given up leaves
// nothing, and the names of processes that are gone are swept away.
#include "platform/temporary_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "platform/fault_plan.h"
#include "platform/leftover_files.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool Hidden(const std::string& name) {
  return name.rfind(".qbcopy-" + std::to_string(::getpid()) + "-", 0) == 0 && name.size() > 4 &&
         name.substr(name.size() - 4) == ".tmp";
}

// A process number that no process has now: that of a child already reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(TemporaryFileTest, UnnamedWhereTheFileSystemAllowsNamedElsewhere) {
  TempFolder dir;
  const std::string target = dir / "TARGET.TXT";
  {
    // This folder's file system has unnamed files: nothing shows while the
    // file is written, nor after it is given up.
    TemporaryFile temp;
    ASSERT_EQ(temp.Create(dir.path()), 0);
    EXPECT_TRUE(temp.unnamed());
    ASSERT_EQ(temp.file().WriteAt(0, "given up", 8), 0);
    EXPECT_TRUE(Names(dir.path()).empty());
  }
  EXPECT_TRUE(Names(dir.path()).empty());
  {
    TemporaryFile temp;
    ASSERT_EQ(temp.Create(dir.path()), 0);
    ASSERT_EQ(temp.file().WriteAt(0, "whole", 5), 0);
    ASSERT_EQ(temp.PutInPlace(target), 0);
  }
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TARGET.TXT"});
  EXPECT_EQ(ReadAll(target), "whole");

  // A file system without them: a hidden name while written, gone when the
  // file is given up or put in place.
  for (const bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "put in place" : "given up");
    ScopedFaultPlan none(FaultPlan{FaultOp::kUnnamed, 1, EOPNOTSUPP, false});
    {
      TemporaryFile temp;
      ASSERT_EQ(temp.Create(dir.path()), 0);
      EXPECT_FALSE(temp.unnamed());
      ASSERT_EQ(temp.file().WriteAt(0, "named", 5), 0);
      const std::set<std::string> during = Names(dir.path());
      ASSERT_EQ(during.size(), 2u);
      EXPECT_TRUE(Hidden(*during.begin())) << *during.begin();
      if (placed) {
        ASSERT_EQ(temp.PutInPlace(target), 0);
      }
    }
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TARGET.TXT"});
    EXPECT_EQ(ReadAll(target), placed ? "named" : "whole");
  }
}

// What an ending signal's handler removes: the named files being written,
// and nothing once they are put in place.
TEST(TemporaryFileTest, TheNamesBeingWrittenAreWhatAnEndingSignalRemoves) {
  TempFolder dir;
  // Each made where unnamed files are refused.
  const auto createNamed = [&](TemporaryFile& temp) {
    ScopedFaultPlan none(FaultPlan{FaultOp::kUnnamed, 1, EOPNOTSUPP, false});
    return temp.Create(dir.path());
  };
  TemporaryFile placed;
  ASSERT_EQ(createNamed(placed), 0);
  ASSERT_EQ(placed.PutInPlace(dir / "KEPT.TXT"), 0);
  TemporaryFile written;
  ASSERT_EQ(createNamed(written), 0);
  ASSERT_FALSE(written.unnamed());
  ASSERT_EQ(Names(dir.path()).size(), 2u);
  RemoveLeftoverFiles();
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"KEPT.TXT"});
}

TEST(TemporaryFileTest, TheNamesOfProcessesThatAreGoneAreSwept) {
  TempFolder dir;
  const std::string gone = std::to_string(GonePid());
  const std::string parent = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::set<std::string> kept = {
      ".qbcopy-" + parent + "-1.tmp",  // its process still runs
      ".qbcopy-" + self + "-999.tmp",  // ours
      ".qbcopy-x-1.tmp",               // no such name
      ".qbcopy-" + gone + "-1.tmp",    // a folder
      ".qbcopy-" + gone + "-2.tmp",    // a link
      "keep.txt",
  };
  for (const std::string& name : kept) {
    if (name.find(gone + "-1") != std::string::npos) {
      dir.MakeFolder(name);
    } else if (name.find(gone + "-2") != std::string::npos) {
      fs::create_symlink("keep.txt", dir / name);
    } else {
      dir.Write(name, "x");
    }
  }
  dir.Write(".qbcopy-" + gone + "-0.tmp", std::string(4096, 'l'));
  dir.Write(".qbcopy-" + gone + "-77.tmp", "");
  // The first file written into the folder sweeps it.
  TemporaryFile temp;
  ASSERT_EQ(temp.Create(dir.path()), 0);
  EXPECT_EQ(Names(dir.path()), kept);
}

}  // namespace
}  // namespace qb
