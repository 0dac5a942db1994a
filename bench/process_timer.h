// Timing the reference tools as a user runs them: a whole process, started,
// run to its end, in the C locale (their fastest).
#pragma once

#include <string>
#include <vector>

namespace qb::bench {

// Wall-clock milliseconds from start to exit of argv (no shell), standard
// output into the file output; -1 when it could not run or failed. Not
// /dev/null: grep takes that as leave to stop at the first match.
double TimeProcess(const std::vector<std::string>& argv, const std::string& output);

}  // namespace qb::bench
