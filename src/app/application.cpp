#include "app/application.h"

#include "app/command_loop.h"
#include "app/startup.h"
#include "command/session.h"

namespace qb {

int RunApplication(Console& console, DosServices& dos, const std::string& printerCommand) {
  Session session(console, dos);
  session.printerCommand = printerCommand;
  if (!StartUp(session)) return 1;
  return CommandLoop(session);
}

}  // namespace qb
