#include "platform/file_commit.h"

#include "platform/cleanup.h"
#include "platform/file.h"

namespace qb {

namespace {

// Best effort: a folder that cannot be flushed is no reason to undo a rename
// that has already happened.
void FlushFolderOf(const std::string& path) {
  File folder;
  if (folder.Open(FolderOf(path), File::Mode::kRead, true, File::Kind::kFolder) == 0) {
    IgnoreCleanupResult(folder.Sync());
  }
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
  if (int err = RenameNoReplace(from, to)) return err;
  FlushFolderOf(to);
  return 0;
}

}  // namespace qb
