// Rounding of derived figures (kilobytes, percentages): to the nearest
// integer, halves to the even neighbour.
#pragma once

#include <cstdint>

namespace qb {

// numerator / denominator rounded half to even; denominator must be above 0.
std::int64_t DivideHalfEven(std::int64_t numerator, std::int64_t denominator);

// value rounded half to even; values beyond the 64-bit range are clamped.
std::int64_t RoundHalfEven(double value);

}  // namespace qb
