/*
 * Rounds halves to the even neighbour, once for an exact integer quotient and once for a double.
 */
#include "catalog/rounding.h"

#include <cmath>
#include <limits>

namespace qb {

std::int64_t DivideHalfEven(std::int64_t numerator, std::int64_t denominator) {
  std::int64_t quotient = numerator / denominator;
  std::int64_t remainder = numerator % denominator;
  if (remainder < 0) {  // floor division, so the remainder is never negative
    remainder += denominator;
    --quotient;
  }
  const std::int64_t twice = 2 * remainder;
  // A remainder of exactly half goes up only from an odd quotient: -5 / 2 floors to -3 remainder
  // 1, so it rounds to -2.
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) ++quotient;
  return quotient;
}

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;  // inside the 64-bit range, so the cast is defined
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  const double floor = std::floor(value);
  const double fraction = value - floor;
  auto result = static_cast<std::int64_t>(floor);
  // For -2.5 the floor is -3 with fraction 0.5, and -3 is odd, so the result is -2.
  if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
  return result;
}

}  // namespace qb
