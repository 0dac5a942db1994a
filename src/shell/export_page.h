// The catalog as one self-contained HTML page: the disks with their free
// space and counts, each disk's files and comments, and a search box that
// filters the files as the user types. No network, no other file.
#pragma once

#include <string>

#include "catalog/catalog.h"

namespace qb {

// Appends the page to out.
CatalogResult ExportPage(Catalog& catalog, const std::string& catalogName, std::string& out);

}  // namespace qb
