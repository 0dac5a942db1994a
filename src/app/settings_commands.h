// The settings commands of the Configuration menu. Each changes its setting at
// once (the main screen shows it on its next turn); only Config. Save writes
// the settings file.
#pragma once

#include <string>
#include <vector>

#include "command/session.h"

namespace qb {

// The 13 background patterns offered, "^" + hot key + " ║ " + 14 copies of
// the character.
const std::vector<std::string>& BackgroundChoices();

// Shows each chosen pattern on the screen at once and offers the list again
// until Esc.
void BackgroundChar(Session& session);

// Asks for a drive letter until it is one of A to P.
void DataDiskDrive(Session& session);

// Turns the cataloguing of archive members on or off.
void ZipFilenames(Session& session);

// Asks for the length of a printed page, 8 lines or more.
void PrintLinesPerPage(Session& session);

// Asks for the default report type, 1 to 5.
void ReportTypeCommand(Session& session);

// Writes the settings file.
void ConfigSave(Session& session);

}  // namespace qb
