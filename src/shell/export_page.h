// The catalog as one self-contained HTML page: the disks with their free
// space and counts, each disk's files and comments, and a search box that
// filters the files as the user types. No network, no other file.
#pragma once

#include <string>

#include "catalog/catalog.h"

namespace qb {

struct ShellIndexView;

// Appends the page to out. With full, each file of a disk current in the
// index stands in its folder, the folders as a tree, with its size and date
// in columns.
Status ExportPage(Catalog& catalog, const std::string& catalogName, std::string& out,
                  ShellIndexView* full = nullptr);

}  // namespace qb
