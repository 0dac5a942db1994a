/*
 * Builds the session from the console and drives, gives it the printer command and shelf folders,
 * then runs start-up and, only if start-up succeeds, the command loop, whose status it returns.
 */
#include "app/application.h"

#include <utility>

#include "app/command_loop.h"
#include "app/startup.h"
#include "command/session.h"

namespace qb {

int RunApplication(Console& console, DosServices& dos, const std::string& printerCommand,
                   std::vector<std::string> shelfFolders) {
  Session session(console, dos);
  session.printerCommand = printerCommand;
  session.shelf.SetFolders(std::move(shelfFolders));
  if (!StartUp(session)) return 1;
  return CommandLoop(session);
}

}  // namespace qb
