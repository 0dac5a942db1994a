// Wires the real terminal, the home folder and the drives to the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/home.h"
#include "platform/shown_path.h"
#include "platform/tty_terminal.h"
#include "shell/shell.h"

namespace {

// An unset variable and one set to an empty value both give "".
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The home folder, made when missing; false when there is none, having said why.
bool FindHome(const qb::CommandLine& options, std::string& home) {
  // ChooseHome gets the --home value and three environment variables; an empty result means none
  // of them gave a folder.
  const std::string chosen = qb::ChooseHome(options.home, Environment("QUILLBOX_HOME"),
                                            Environment("XDG_DATA_HOME"), Environment("HOME"));
  if (chosen.empty()) {
    std::fprintf(stderr, "quillbox: no home folder: give --home DIR or set HOME\n");
    return false;
  }
  // MakeHome returns an errno value, zero on success, and on success has filled home with the
  // folder to use.
  if (const int e = qb::MakeHome(chosen, home); e != 0) {
    std::fprintf(stderr, "quillbox: cannot use %s as the home folder: %s\n",
                 qb::ShownHostPath(chosen).c_str(), std::strerror(e));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is skipped when present; with argc 0 the list is empty.
  const qb::CommandLine options =
      qb::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (options.action) {
    // Help and version print and exit with 0 before any home folder or terminal is looked for; a
    // parse error exits with 2 and the usage text.
    case qb::CommandLine::Action::kHelp: std::fputs(qb::HelpText().c_str(), stdout); return 0;
    case qb::CommandLine::Action::kVersion: std::printf("%s\n", qb::kVersionText); return 0;
    case qb::CommandLine::Action::kError:
      std::fprintf(stderr, "quillbox: %s\n%s", options.error.c_str(), qb::UsageText().c_str());
      return 2;
    case qb::CommandLine::Action::kShell:
      // FindHome is handed over as a callback, so the home folder is looked for only when
      // RunShellCommand calls it.
      return qb::RunShellCommand([&](std::string& home) { return FindHome(options, home); },
                                 options.shellArgs);
    case qb::CommandLine::Action::kRun: break;
  }

  std::string home;
  // A missing or unusable home folder has already been reported by FindHome; the exit code is 1.
  if (!FindHome(options, home)) return 1;
  qb::DosServices dos;
  dos.SetProgramPath(qb::ProgramPathIn(home));
  for (const auto& [letter, path] : options.drives) dos.MapDrive(letter, path);

  std::string error;
  // On failure Open gives an empty value and leaves the reason in error, and the program exits
  // with 1.
  const auto terminal = qb::TtyTerminal::Open({}, error);
  if (!terminal) {
    std::fprintf(stderr, "quillbox: %s\n", error.c_str());
    return 1;
  }
  qb::Console console(*terminal);
  // Whatever RunApplication returns becomes the exit code of the process.
  return qb::RunApplication(console, dos, options.printer,
                            qb::ShelfFolders(options, Environment("QUILLBOX_SHELF")));
}
