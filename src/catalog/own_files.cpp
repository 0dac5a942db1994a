/*
 * Finds which of the program's own files in its home a path or descriptor refers to. A path in the
 * home with an own name counts at once; otherwise device and inode are compared with open_ and
 * then with each own-named entry in the home, so links and other paths are caught.
 */
#include "catalog/own_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include "catalog/home_file.h"
#include "platform/file.h"
#include "platform/short_names.h"

namespace qb {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string OwnFiles::Home() const {
  // An empty home means the current folder; trailing slashes are dropped, but "/" stays.
  std::string home = home_.empty() ? std::string(".") : home_;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string OwnFiles::OwnFileWithId(dev_t device, ino_t inode, std::string_view skipped) const {
  struct stat wanted {};
  wanted.st_dev = device;
  wanted.st_ino = inode;
  // A match on open_ gives its name without reading the folder.
  if (open_.isOpen() && open_.IsOpenFile(wanted)) return open_.name();
  DIR* folder = ::opendir(Home().c_str());
  if (folder == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (FindOwnFileName(name) == nullptr || (!skipped.empty() && SameFileName(name, skipped))) {
      continue;
    }
    // The entry itself (a link in the home) and the file it leads to.
    struct stat st {};
    // lstat first matches a link in the home itself, then stat matches the file that a link leads
    // to.
    if ((::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(st, wanted)) ||
        (::fstatat(::dirfd(folder), entry->d_name, &st, 0) == 0 && SameFile(st, wanted))) {
      found = name;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

std::string OwnFiles::OwnFileAt(const std::string& path) const { return OtherOwnFileAt(path, {}); }

std::string OwnFiles::OtherOwnFileAt(const std::string& path, std::string_view itself) const {
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  struct stat home {};
  struct stat in {};
  // A path whose folder is the home, compared by device and inode however it is spelled, counts by
  // its name alone.
  if (!name.empty() && FindOwnFileName(name) != nullptr &&
      (itself.empty() || !SameFileName(name, itself)) && ::stat(Home().c_str(), &home) == 0 &&
      ::stat(folder.c_str(), &in) == 0 && SameFile(home, in))
    return name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (std::string own = OwnFileWithId(st.st_dev, st.st_ino, itself); !own.empty()) return own;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0)
      return OwnFileWithId(st.st_dev, st.st_ino, itself);
  }
  return {};
}

std::string OwnFiles::OwnFileOpenAs(int fd) const {
  struct stat st {};
  // Only regular files can be own files here; pipes and folders give empty.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return OwnFileWithId(st.st_dev, st.st_ino);
}

}  // namespace qb
