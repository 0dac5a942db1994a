// Clean-up whose own failure changes nothing the user is told: closing or
// removing what a failed step leaves behind (the caller reports that
// failure), or a best-effort flush after the work itself has succeeded.
// Its result is dropped here on purpose, and only here.
#pragma once

namespace qb {

template <typename Result>
void IgnoreCleanupResult(const Result& /*result*/) {}

}  // namespace qb
