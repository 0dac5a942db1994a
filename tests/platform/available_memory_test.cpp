#include "platform/available_memory.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(AvailableMemoryTest, ReadsMemAvailableInBytes) {
  struct Case {
    const char* text;
    std::int64_t bytes;
  } cases[] = {
      {"MemTotal:       16000 kB\nMemFree:     5 kB\nMemAvailable:    2048 kB\n", 2048 * 1024},
      {"MemAvailable: 0 kB\n", 0},
      {"MemTotal: 100 kB\nMemFree: 5 kB\n", -1},  // an old kernel without the line
      {"XMemAvailable: 5 kB\n", -1},              // not at a line start
      {"MemAvailable: many kB\n", -1},
      {"MemAvailable: 5 MB\n", -1},
      {"MemAvailable: -5 kB\n", -1},
      {"MemAvailable: 99999999999999999999 kB\n", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMemAvailable(c.text), c.bytes) << c.text;
}

TEST(AvailableMemoryTest, OverrideNestsAndEnds) {
  const std::int64_t real = AvailableMemory();
  {
    AvailableMemoryOverride outer(1000);
    EXPECT_EQ(AvailableMemory(), 1000);
    {
      AvailableMemoryOverride inner(5);
      EXPECT_EQ(AvailableMemory(), 5);
    }
    EXPECT_EQ(AvailableMemory(), 1000);
  }
  // The system's own figure again (Linux has had MemAvailable since 3.14).
  EXPECT_GT(real, 0);
  EXPECT_GT(AvailableMemory(), 0);
}

}  // namespace
}  // namespace qb
