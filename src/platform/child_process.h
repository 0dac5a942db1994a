// Running another program in the foreground of the terminal.
#pragma once

#include <string>

namespace qb {

// Runs program (no arguments) and waits for it to end. While it runs, the
// keyboard's interrupt and quit keys belong to it, not to us. 0 when it ran
// (whatever it returned), else an errno value.
int RunInteractive(const std::string& program);

}  // namespace qb
