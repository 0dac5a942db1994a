/*
 * Checks that Result and Status carry either a value or an error code with message, that
 * QB_TRY_ASSIGN and QB_TRY return the first error from the enclosing function, and that move-only
 * values can be held and taken out.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qb {
namespace {

Result<int> Half(int n) {
  if (n % 2 != 0) return Fail(22, "odd: " + std::to_string(n));
  return n / 2;
}

// Two halvings in a row: the first failure comes out unchanged and the
// second step never runs.
Result<int> Quarter(int n, int& steps) {
  QB_TRY_ASSIGN(const int half, Half(n));
  ++steps;
  QB_TRY_ASSIGN(const int quarter, Half(half));
  ++steps;
  return quarter;
}

Status BothEven(int a, int b) {
  QB_TRY(Half(a));
  QB_TRY(Half(b));
  return Ok();
}

TEST(ResultTest, TryPassesTheFirstErrorUp) {
  struct Case {
    int n;
    bool ok;
    int quarter;
    int steps;
    const char* message;
  };
  // 8 halves to 4 then 2 with both steps counted; 6 fails at 3 after one step; 5 fails at once
  // with none.
  const Case cases[] = {
      {8, true, 2, 2, ""},
      {6, false, 0, 1, "odd: 3"},
      {5, false, 0, 0, "odd: 5"},
  };
  for (const Case& c : cases) {
    int steps = 0;
    const Result<int> r = Quarter(c.n, steps);
    EXPECT_EQ(r.ok(), c.ok) << c.n;
    EXPECT_EQ(steps, c.steps) << c.n;
    if (c.ok) {
      EXPECT_EQ(*r, c.quarter);
    } else {
      EXPECT_EQ(r.error().code, 22);
      EXPECT_EQ(r.error().message, c.message);
      // ValueOr gives the fallback when the Result holds an error.
      EXPECT_EQ(r.ValueOr(-1), -1);
    }
  }
  EXPECT_TRUE(BothEven(2, 4).ok());
  const Status odd = BothEven(2, 3);
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().message, "odd: 3");
}

TEST(ResultTest, HoldsValuesThatOnlyMove) {
  auto make = [](bool ok) -> Result<std::unique_ptr<int>> {
    if (!ok) return Fail(5);
    return std::make_unique<int>(7);
  };
  Result<std::unique_ptr<int>> r = make(true);
  ASSERT_TRUE(r);
  // value() on an rvalue moves the pointer out of the Result.
  std::unique_ptr<int> owned = std::move(r).value();
  EXPECT_EQ(*owned, 7);
  EXPECT_EQ(make(false).error().code, 5);
}

}  // namespace
}  // namespace qb
