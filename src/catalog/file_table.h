// The table of every catalogued file that file selections choose from: one
// row per file entry, its cell the file name, a blank and the disk name,
// sorted by that cell (file name, then disk name).
#pragma once

#include "catalog/catalog.h"
#include "catalog/session.h"
#include "ui/report_table.h"

namespace qb {

// Fills table with totalFiles rows, disk by disk in table order, and sorts
// it. Shows the "Sorting" notice while more than 54 rows are sorted and
// erases its place afterwards.
CatalogResult BuildFileTable(Session& session, ReportTable& table);

}  // namespace qb
