// The shell commands, each over an open shell session with its options
// parsed; each returns the exit status and says what went wrong on
// standard error.
#pragma once

#include "shell/shell_options.h"
#include "shell/shell_session.h"

namespace qb {

int ShellFind(ShellSession& shell, const ShellOptions& options);
int ShellList(ShellSession& shell, const ShellOptions& options);
int ShellReport(ShellSession& shell, const ShellOptions& options);
int ShellExport(ShellSession& shell, const ShellOptions& options);
int ShellAdd(ShellSession& shell, const ShellOptions& options);
int ShellRepair(ShellSession& shell, const ShellOptions& options);
int ShellInfo(ShellSession& shell, const ShellOptions& options);
int ShellIndex(ShellSession& shell, const ShellOptions& options);
int ShellHash(ShellSession& shell, const ShellOptions& options);
int ShellVerify(ShellSession& shell, const ShellOptions& options);
int ShellDupes(ShellSession& shell, const ShellOptions& options);
int ShellMatch(ShellSession& shell, const ShellOptions& options);

}  // namespace qb
