// DOS Shell: the user's shell, run interactively until it exits.
#pragma once

#include "command/session.h"

namespace qb {

void DosShell(Session& session);

}  // namespace qb
