/*
 * Clears the screen to the menu colours with a note on how to return, hands the terminal to the
 * user's shell, and takes it back when the shell ends.
 */
#include "app/dos_shell.h"

#include <cstdlib>
#include <string>

#include "command/command_failure.h"
#include "platform/child_process.h"

namespace qb {

void DosShell(Session& session) {
  Screen& screen = session.console.screen();
  const ColorPair menu = session.settings.colors.menuPair;
  TextColor(screen, menu.foreground, menu.background);
  ClearScreen(screen);
  Print(screen, "Type `exit' to return to QUILLBOX.");
  Locate(screen, 2, 1);
  session.console.Present();

  const char* shell = std::getenv("SHELL");
  // An unset or empty SHELL falls back to /bin/sh.
  const std::string program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  // The console is suspended for the run and resumed afterwards, whatever status comes back.
  session.console.Suspend();
  const int status = RunInteractive(program);
  session.console.Resume();
  if (status != 0) {
    FailCommand(session, "Unable to start the command shell " + program + ".");
  }
}

}  // namespace qb
