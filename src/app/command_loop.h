// The main screen and the loop that runs one command per turn.
#pragma once

#include "command/session.h"

namespace qb {

// Clears the screen and paints the background pattern and the status window.
void PaintMainScreen(Session& session);

// Runs commands until Exit; gives the program's exit status.
int CommandLoop(Session& session);

// The thank-you screen that Exit leaves on the display.
void ShowExitScreen(Session& session);

}  // namespace qb
