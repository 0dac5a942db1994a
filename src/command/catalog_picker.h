// The list of catalog files from which Switch Database and Convert choose.
#pragma once

#include <string>
#include <vector>

#include "command/session.h"

namespace qb {

// Shows the file names in the "title" list and lets the user choose one;
// the chosen name as it stands in the home, or empty after Esc.
std::string PickCatalogFile(Session& session, std::vector<std::string> names,
                            const std::string& title);

}  // namespace qb
