// The program's command-line options.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qb {

inline constexpr const char* kVersionText = "QuillBox 7.00";

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError, kShell };
  Action action = Action::kRun;
  std::string home;                    // --home DIR
  std::map<char, std::string> drives;  // --drive L=PATH, letter upper-cased
  std::string printer = "lp";          // --printer CMD
  std::string error;                   // one line, when action is kError
  std::vector<std::string> shellArgs;  // kShell: the command's name, then its arguments
};

// Parses the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage lines, and the full help text that --help prints.
std::string UsageText();
std::string HelpText();

}  // namespace qb
