// Every disk of a catalog with its entries and their comments, in
// disk-table order then list order, for the exports.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "shell/disk_figures.h"

namespace qb {

struct WalkedEntry {
  std::string_view name;     // code page 437, without trailing blanks
  std::string_view comment;  // code page 437; empty when none
};

// Calls onDisk for each disk, then onEntry for each of its entries. The
// views hold only during the call.
Status WalkCatalog(Catalog& catalog, const std::function<void(const DiskFigures&)>& onDisk,
                   const std::function<void(const WalkedEntry&)>& onEntry);

}  // namespace qb
