// What the index holds of where a diskette was read from, as JSON (the
// "source" object of export --full and info --json).
#pragma once

#include <string>

#include "index/index_records.h"

namespace qb {

void AppendJsonSource(std::string& out, const IndexedDisk& disk);

}  // namespace qb
