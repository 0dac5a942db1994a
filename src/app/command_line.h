// The program's command-line options.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

inline constexpr const char* kVersionText = "QuillBox 7.00";

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError, kShell };
  Action action = Action::kRun;
  std::string home;                    // --home DIR
  std::map<char, std::string> drives;  // --drive L=PATH, letter upper-cased
  std::string printer = "lp";          // --printer CMD
  std::vector<std::string> shelf;      // --shelf DIR, in the order given
  std::string error;                   // one line, when action is kError
  std::vector<std::string> shellArgs;  // kShell: the command's name, then its arguments
};

// Reads the value of a --drive option, "L=PATH" (letter A-Z in either case,
// a non-empty path): false when it is not one.
bool ParseDriveOption(std::string_view value, char& letter, std::string& path);

// The shelf folders: those of --shelf, else those of the environment
// variable QUILLBOX_SHELF (value), separated by colons, empty ones left out.
std::vector<std::string> ShelfFolders(const CommandLine& options, std::string_view value);

// Parses the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage lines, and the full help text that --help prints.
std::string UsageText();
std::string HelpText();

}  // namespace qb
