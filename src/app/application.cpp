#include "app/application.h"

#include "app/command_loop.h"
#include "app/startup.h"
#include "catalog/session.h"

namespace qb {

int RunApplication(Console& console, DosServices& dos, const std::string& printer_command) {
  Session session(console, dos);
  session.printerCommand = printer_command;
  if (!StartUp(session)) return 1;
  return CommandLoop(session);
}

}  // namespace qb
