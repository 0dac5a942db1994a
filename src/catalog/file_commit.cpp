#include "catalog/file_commit.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace qb {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Best effort: a folder that cannot be flushed is no reason to undo a rename
// that has already happened.
void FlushFolderOf(const std::string& path) {
  File folder;
  if (folder.Open(FolderOf(path), File::Mode::kRead) == 0) folder.Sync();
}

}  // namespace

int FlushFile(const std::string& path) {
  File file;
  if (int err = file.Open(path, File::Mode::kRead)) return err;
  int err = file.Sync();
  const int closeErr = file.Close();
  return err != 0 ? err : closeErr;
}

int ReplaceWithFile(const std::string& from, const std::string& to) {
  if (int err = RenameFile(from, to)) return err;
  FlushFolderOf(to);
  return 0;
}

int MoveToNewName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // A file system without the no-replace rename: a hard link cannot replace
    // either, and the old name goes only once the new one is there.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
  }
  FlushFolderOf(to);
  return 0;
}

}  // namespace qb
