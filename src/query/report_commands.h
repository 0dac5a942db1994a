// The report commands of the Action menu: the open catalog as a paged,
// three-column report of the type the settings name, on the printer, on the
// screen or in the report file of the program's home.
#pragma once

#include "command/session.h"
#include "query/report_layout.h"

namespace qb {

void ReportToPrint(Session& session);
void ReportToScreen(Session& session);
void ReportToFile(Session& session);

// What the three commands share; the destination decides the page length
// and where the lines go.
void RunReport(Session& session, ReportDestination destination);

}  // namespace qb
