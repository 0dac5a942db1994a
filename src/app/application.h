// One run of the program on a console and a set of drives.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_services.h"

namespace qb {

// Starts up and runs the command loop; the program's exit status (0 after
// Exit, 1 after the fatal start-up end). The drives and the program path
// (inside the home) are set on dos by the caller; printed reports go to
// the standard input of printer_command; the disk prompts take diskettes
// from the shelf folders.
int RunApplication(Console& console, DosServices& dos, const std::string& printerCommand = "lp",
                   std::vector<std::string> shelfFolders = {});

}  // namespace qb
