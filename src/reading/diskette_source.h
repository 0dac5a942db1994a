// Where a diskette was read from: the host path behind the drive, made
// absolute, and what it holds (an image file of some kind, a folder, a
// block device), with an image file's size and modification time.
#pragma once

#include <string>

#include "reading/diskette_entry.h"

namespace qb {

// Fills source's path, kind and image figures (its volume facts stay).
void DescribeSource(const std::string& hostPath, DisketteSource& source);

}  // namespace qb
