/*
 * Checks IsRootFileName: empty names, ".", "..", and names holding a slash, a backslash or a NUL
 * byte are refused; others, even dotted or with a colon, pass.
 */
#include "command/file_table.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(RootFileNameTest, OnlyPlainNamesInTheRoot) {
  for (const char* name : {"A.TXT", "READ ME", "C:X", "...", ".PROFILE"})
    EXPECT_TRUE(IsRootFileName(name)) << name;
  for (const char* name : {"", ".", "..", "../X.TXT", "..\\X", "SUB/A.TXT", "/ETC"})
    EXPECT_FALSE(IsRootFileName(name)) << name;
  EXPECT_FALSE(IsRootFileName(std::string_view("A\0B", 3)));
}

}  // namespace
}  // namespace qb
