#include "catalog/catalog_lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace qb {

CatalogLock LockCatalogFile(const File& file) {
  for (;;) {
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return CatalogLock::kHeld;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return CatalogLock::kInUse;
    // A file system without locks: there is nothing to keep another program
    // out by, and refusing every change would make the catalog useless.
    return CatalogLock::kHeld;
  }
}

bool IsFileAtPath(const File& file, const std::string& path) {
  struct stat opened {
  }, named{};
  if (!file.isOpen() || ::fstat(file.fd(), &opened) != 0 || ::stat(path.c_str(), &named) != 0)
    return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace qb
