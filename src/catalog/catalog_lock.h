// Keeping two QuillBox programs from writing one catalog. The program that
// opens a catalog first holds an advisory lock on its file for as long as it
// keeps it open; another program that opens it then reads it but never
// writes it. The lock belongs to the open file, not to its name: it moves
// with the file through a rename and is given up only when the last
// descriptor of that open file is closed.
#pragma once

#include <string>

#include "platform/file.h"

namespace qb {

enum class CatalogLock {
  kHeld,   // this open file holds the lock (or the file system keeps none)
  kInUse,  // another open file holds it: another QuillBox has the catalog
};

// Takes the lock on file without waiting.
CatalogLock LockCatalogFile(const File& file);

// True when path names the very file that file has open (the same device
// and inode): false once another file was renamed over it or it was removed.
bool IsFileAtPath(const File& file, const std::string& path);

}  // namespace qb
