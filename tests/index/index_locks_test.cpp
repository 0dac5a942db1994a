// An index on a file system that takes no locks (some network shares take
// none): without them two programs could write it at once, so it is not
// used, the user is told why, and nothing of it changes. The program runs as
// a real process with a preloaded library that makes every lock fail with
// ENOLCK, as such a file system does (tests/support/no_file_locks.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell_test_support.h"

namespace qb::shelltest {
namespace {

class IndexLocksTest : public ShellTest {
 protected:
  testing::RunResult QuillWithoutLocks(std::vector<std::string> args) const {
    // An AddressSanitizer build wants its runtime first; the library holds
    // nothing it watches.
    args.insert(args.begin(), {"env", std::string("LD_PRELOAD=") + QB_NO_FILE_LOCKS,
                               "ASAN_OPTIONS=verify_asan_link_order=0", QB_BINARY, "--home", home});
    return testing::RunProgram(args);
  }
};

TEST_F(IndexLocksTest, AnIndexWithoutLocksIsNotUsedAndNotChanged) {
  const std::string image = MakeImage("alpha.img", "ALPHA", {{"ONE.TXT", "one"}});
  ASSERT_EQ(Quill({"add", "--quiet", image}).status, 0);
  const testing::RunResult indexed = Quill({"export", "--format", "csv", "--full"});
  ASSERT_EQ(indexed.status, 0) << indexed.errors;
  ASSERT_NE(indexed.output.find("ONE.TXT"), std::string::npos);
  const std::string index = ReadWhole(home + "/EMPTY.QXI");

  // A --full export without the index would pass its fields off as empty:
  // it is refused, told once; the catalog's own commands go on.
  const testing::RunResult refused = QuillWithoutLocks({"export", "--format", "csv", "--full"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errors,
            "quillbox export: Unable to open the index EMPTY.QXI (the file system refuses "
            "locks).\n");
  EXPECT_EQ(refused.output, "");
  const testing::RunResult listed = QuillWithoutLocks({"export", "--format", "csv"});
  EXPECT_EQ(listed.status, 0) << listed.errors;
  EXPECT_NE(listed.output.find("ONE.TXT"), std::string::npos) << listed.output;
  EXPECT_EQ(ReadWhole(home + "/EMPTY.QXI"), index);
  EXPECT_FALSE(std::filesystem::exists(home + "/EMPTY.QXI.D01"));
  // Where locks work again, the index is as it was.
  const testing::RunResult again = Quill({"export", "--format", "csv", "--full"});
  EXPECT_EQ(again.errors, "");
  EXPECT_EQ(again.output, indexed.output);
}

}  // namespace
}  // namespace qb::shelltest
