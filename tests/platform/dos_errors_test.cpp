/*
 * Checks DosCodeFromErrno against a table of host errors, where the direction can change the
 * result: EIO gives 23 when reading and 29 when writing, and 0 stays 0.
 */
#include "platform/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qb {
namespace {

TEST(DosErrorsTest, HostErrorsAsDosCodes) {
  struct Case {
    int err;
    bool writing;
    int code;
  };
  const Case cases[] = {
      {ENOENT, false, 2}, {ENOTDIR, false, 3},    {EACCES, true, 5},   {EPERM, true, 5},
      {EMFILE, false, 4}, {EBADF, false, 6},      {EROFS, true, 19},   {EIO, false, 23},
      {EIO, true, 29},    {ENOMEDIUM, false, 21}, {ENXIO, false, 21},  {ENODEV, false, 21},
      {ENOSPC, true, 31}, {EFBIG, true, 31},      {EINVAL, false, 31}, {0, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DosCodeFromErrno(c.err, c.writing), c.code) << c.err;
}

}  // namespace
}  // namespace qb
