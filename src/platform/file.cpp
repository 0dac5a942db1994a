/*
 * Wraps one owned descriptor whose calls return 0 or an errno. Open checks the kind of what it
 * actually opened, and the positional reads and writes loop over short transfers and EINTR. Reads,
 * writes, flushes, renames and unnamed opens first ask the fault plan, so tests can fail the n-th
 * call on the real path.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/cleanup.h"
#include "platform/fault_plan.h"

namespace qb {

File::~File() { IgnoreCleanupResult(Close()); }

// The source is left at -1, so its destructor's Close does nothing.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check, Close would shut the descriptor and then take -1 back as its own.
  if (this != &other) {
    IgnoreCleanupResult(Close());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

bool OfKind(mode_t mode, File::Kind kind) {
  switch (kind) {
    case File::Kind::kPlainFile: return S_ISREG(mode);
    case File::Kind::kImage: return S_ISREG(mode) || S_ISBLK(mode);
    case File::Kind::kFolder: return S_ISDIR(mode);
  }
  return false;
}

}  // namespace

int File::Open(const std::string& path, Mode mode, bool followLinks, Kind kind) {
  IgnoreCleanupResult(Close());
  // O_NONBLOCK keeps open from waiting on a fifo; it is cleared again once the kind is known.
  int flags = O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kReadWrite: flags |= O_RDWR; break;
    case Mode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Mode::kCreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::kCreate: flags |= O_RDWR | O_CREAT; break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    // A socket gives ENXIO where a file is meant; a device node gives it
    // when its device is missing.
    return errno == ENXIO && kind != Kind::kImage ? kWrongKind : errno;
  }
  fd_ = fd;
  struct stat st {};
  // fstat looks at the object opened, not at the name, which may have changed since.
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    IgnoreCleanupResult(Close());
    return err;
  }
  if (!OfKind(st.st_mode, kind)) {
    IgnoreCleanupResult(Close());
    return kWrongKind;
  }
  // Reads and writes must wait again as usual.
  if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int err = errno;
    IgnoreCleanupResult(Close());
    return err;
  }
  return 0;
}

int File::OpenUnnamed(const std::string& dir) {
  IgnoreCleanupResult(Close());
  // Failing before open lets a test act like a file system without O_TMPFILE.
  if (int err = InjectedFault(FaultOp::kUnnamed)) return err;
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

int File::LinkTo(const std::string& path) const {
  // Through /proc: linking the descriptor itself (AT_EMPTY_PATH) needs a
  // privilege the program does not have.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // AT_SYMLINK_FOLLOW resolves the /proc entry to the open file itself instead of linking the
  // symlink.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno;
  }
  return 0;
}

int File::Duplicate(File& copy) const {
  IgnoreCleanupResult(copy.Close());
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  copy.fd_ = fd;
  return 0;
}

int File::ReadSomeAt(std::int64_t offset, void* data, std::size_t size, std::size_t& count) {
  count = 0;
  if (int err = InjectedFault(FaultOp::kRead)) return err;
  auto* p = static_cast<char*>(data);
  // pread may return fewer bytes than asked, so the loop goes on until size is reached or n is 0
  // at end of file, and count holds what arrived.
  while (count < size) {
    const ssize_t n = ::pread(fd_, p + count, size - count,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(count)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    count += static_cast<std::size_t>(n);
  }
  return 0;
}

int File::ReadAt(std::int64_t offset, void* data, std::size_t size) {
  std::size_t count = 0;
  if (int err = ReadSomeAt(offset, data, size, count)) return err;
  // For example, 100 bytes asked at offset 950 of a 1000-byte file gives count 50 and ENODATA.
  return count == size ? 0 : ENODATA;
}

int File::WriteAt(std::int64_t offset, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  bool torn = false;
  if (int err = InjectedFault(FaultOp::kWrite, &torn)) {
    // A full disk stops a write that extends the file after what fits: the
    // bytes up to the old end and half of the rest.
    struct stat st {};
    // Only a write past the end tears. With a 1000-byte file and 200 bytes at 900, inside is 100
    // and part is 100 + 50 = 150. The pwrite result is dropped, and the injected errno is returned
    // either way.
    if (torn && ::fstat(fd_, &st) == 0 && offset + static_cast<std::int64_t>(size) > st.st_size) {
      const std::int64_t inside = std::max<std::int64_t>(0, st.st_size - offset);
      const auto part =
          static_cast<std::size_t>(inside) + (size - static_cast<std::size_t>(inside)) / 2;
      [[maybe_unused]] const ssize_t n = ::pwrite(fd_, p, part, static_cast<off_t>(offset));
    }
    return err;
  }
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, p + done, size - done,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A pwrite of 0 bytes for a nonempty request is taken as a full disk.
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int File::Size(std::int64_t& size) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int File::Truncate(std::int64_t size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int File::Sync() {
  if (int err = InjectedFault(FaultOp::kFlush)) return err;
  return ::fsync(fd_) == 0 ? 0 : errno;
}

// A range of 0, 0 reaches to the end of the file, and the result is not kept.
void File::StartWriteBack() { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

int File::Close() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 before close reports, so a failed close is never tried again on the same
  // number.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

int RenameFile(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(FaultOp::kRename)) return err;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (int err = InjectedFault(FaultOp::kRename)) return err;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // Only the errors that mean the flag is unsupported fall back to a link; others, such as EEXIST,
  // go back to the caller.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // A file system without the no-replace rename: a hard link cannot replace
  // either, and the old name goes only once the new one is there.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For example, "a/b/c" gives "a/b", "/x" gives "/", and "x" gives ".".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace qb
