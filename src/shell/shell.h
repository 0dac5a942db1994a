// The shell face of the program: commands that work on whole collections
// without the full screen, on the same catalogs by the same rules.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// True when word names a shell command ("add", "find", ...).
bool IsShellCommand(std::string_view word);

// The lines that the program's --help adds for the shell commands.
std::string ShellCommandsHelp();

// Finds (and makes when missing) the home folder; false when there is none,
// having said why on standard error.
using HomeFinder = std::function<bool(std::string& home)>;

// Runs args[0], the command, with the rest of args, in the home that
// findHome gives (asked only when the command is to run). The exit status.
int RunShellCommand(const HomeFinder& findHome, const std::vector<std::string>& args);

}  // namespace qb
