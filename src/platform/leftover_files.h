// The files this process has under temporary names at the moment (a copy
// being put in place): a signal that ends the process removes them first,
// with async-signal-safe calls only, so that SIGTERM or SIGHUP in the middle
// of a copy leaves nothing behind.
#pragma once

#include <string>

namespace qb {

// Remembers path until the returned mark is given back: -1 when too many are
// kept already (the file is then only swept later, by name).
[[nodiscard]] int KeepLeftoverName(const std::string& path);
void ForgetLeftoverName(int mark);
// Removes every file still remembered. Async-signal-safe.
void RemoveLeftoverFiles();

}  // namespace qb
