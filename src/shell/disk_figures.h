// The figures of each catalogued disk as the shell prints them.
#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace qb {

struct DiskFigures {
  const DiskRecord* disk = nullptr;
  std::string name;  // UTF-8, without trailing blanks
  int freeK = -1;    // -1 when unknown
};

// Every disk of the catalog in disk-table order.
Result<std::vector<DiskFigures>> ReadDiskFigures(Catalog& catalog);

// "NAME<TAB>free K or ?<TAB>count".
std::string DiskFiguresLine(const DiskFigures& figures);

}  // namespace qb
