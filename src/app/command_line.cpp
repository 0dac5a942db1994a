/*
 * Turns the program's arguments into a CommandLine: options fill in the home, drives, printer and
 * shelf, --help and --version end the scan at once, and the first argument that names a shell
 * command hands itself and everything after it to the shell. An option takes its value after "="
 * or from the next argument. Any error stops the scan and returns what was parsed so far with
 * action kError and a one-line message. The help text and the colon-separated shelf list are built
 * here as well.
 */
#include "app/command_line.h"

#include <optional>

#include "shell/shell.h"

namespace qb {

namespace {

// Splits "--name=value" into its parts.
struct Option {
  std::string name;
  std::optional<std::string> value;
};

// Splits at the first "=", so "--drive=a=/img" gives the name "--drive" and the value "a=/img",
// and "--home=" gives an empty value that is refused later.
Option SplitOption(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) return {arg, std::nullopt};
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

// The fields parsed so far are kept; only the action and the error are set.
CommandLine Failed(CommandLine result, std::string message) {
  result.action = CommandLine::Action::kError;
  result.error = std::move(message);
  return result;
}

}  // namespace

bool ParseDriveOption(std::string_view value, char& letter, std::string& path) {
  // Needs a letter, "=" and at least one path character: "a=" fails, while "b=/img" gives 'B' and
  // "/img".
  if (value.size() < 3 || value[1] != '=') return false;
  const char given = value[0];
  if (given >= 'a' && given <= 'z') {
    letter = static_cast<char>(given - 'a' + 'A');
  } else if (given >= 'A' && given <= 'Z') {
    letter = given;
  } else {
    return false;
  }
  path = std::string(value.substr(2));
  return true;
}

std::string UsageText() {
  return "Usage: quillbox [--home DIR] [--drive L=PATH]... [--shelf DIR]... [--printer CMD]\n"
         "       quillbox [--home DIR] COMMAND [OPTIONS] [ARGUMENTS]\n"
         "       quillbox --help | --version\n";
}

std::string HelpText() {
  return UsageText() +
         "\n"
         "  --home DIR       folder that holds the catalogs, settings and report file\n"
         "  --drive L=PATH   drive letter L (A-Z) is the FAT image, device or folder\n"
         "                   at PATH; give it once for each drive\n"
         "  --shelf DIR      folder of diskette images and diskette folders that the\n"
         "                   program takes the diskettes it asks for from; give it\n"
         "                   once for each folder (default: $QUILLBOX_SHELF, folders\n"
         "                   separated by colons)\n"
         "  --printer CMD    command that receives printed reports on its input\n"
         "  --help           show this help and exit\n"
         "  --version        show the version and exit\n" +
         ShellCommandsHelp();
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before the option syntax; a --drive or --shelf before the command, or a printer that
    // differs from the default CommandLine value, is refused, which leaves --home as the only
    // option allowed in front.
    if (IsShellCommand(arg)) {
      if (!result.drives.empty() || !result.shelf.empty() ||
          result.printer != CommandLine().printer)
        return Failed(std::move(result), "the command '" + arg + "' takes only --home before it");
      result.action = CommandLine::Action::kShell;
      // The command's own name is the first of the shell arguments.
      result.shellArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return result;
    }
    // Bare words and a lone "-" end up here.
    if (arg.size() < 2 || arg[0] != '-') {
      return Failed(std::move(result), "unexpected argument '" + arg + "'");
    }
    Option opt = SplitOption(arg);
    // These end the scan at once, so any arguments after them are never checked.
    if (opt.name == "--help" || opt.name == "--version") {
      if (opt.value) return Failed(std::move(result), "option '" + opt.name + "' takes no value");
      result.action =
          opt.name == "--help" ? CommandLine::Action::kHelp : CommandLine::Action::kVersion;
      return result;
    }
    if (opt.name != "--home" && opt.name != "--drive" && opt.name != "--printer" &&
        opt.name != "--shelf") {
      return Failed(std::move(result), "unknown option '" + opt.name + "'");
    }
    if (!opt.value) {
      // The value is taken from the next argument even if it starts with "-": "--home --help" sets
      // the home to "--help".
      if (i + 1 >= args.size()) {
        return Failed(std::move(result), "option '" + opt.name + "' needs a value");
      }
      opt.value = args[++i];
    }
    const std::string& value = *opt.value;
    if (value.empty()) {
      return Failed(std::move(result), "option '" + opt.name + "' needs a value");
    }
    // Repeated --home or --printer options keep the last value; each --shelf is added in order.
    if (opt.name == "--home") {
      result.home = value;
    } else if (opt.name == "--printer") {
      result.printer = value;
    } else if (opt.name == "--shelf") {
      result.shelf.push_back(value);
    } else {
      char drive = 0;
      std::string path;
      if (!ParseDriveOption(value, drive, path)) {
        return Failed(std::move(result),
                      "--drive wants L=PATH with a letter A-Z, not '" + value + "'");
      }
      // Letters are compared after upper-casing, so "a=x" and "A=y" are reported as the same drive
      // given twice.
      if (!result.drives.emplace(drive, path).second) {
        return Failed(std::move(result), std::string("drive ") + drive + ": is given twice");
      }
    }
  }
  return result;
}

std::vector<std::string> ShelfFolders(const CommandLine& options, std::string_view value) {
  // Any --shelf option replaces the environment value entirely.
  if (!options.shelf.empty()) return options.shelf;
  std::vector<std::string> folders;
  // Empty parts are skipped: "a::b:" yields "a", then an empty part, then "b", then nothing is
  // left, giving {"a", "b"}.
  while (!value.empty()) {
    const std::size_t colon = value.find(':');
    const std::string_view folder = value.substr(0, colon);
    if (!folder.empty()) folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return folders;
}

}  // namespace qb
