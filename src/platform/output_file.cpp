/*
 * Open picks where a command's output goes, and Write buffers what it is given, writing it out
 * through Drain in pieces of at least 64 KiB. Finish must come last. It drains what is left, then
 * closes a stream, or for a file gives the temporary file the old file's permissions and puts it
 * in place of the target.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qb {

namespace {

constexpr std::size_t kPieceSize = 1 << 16;

// Writes all of bytes to fd (a pipe, terminal or device). 0 or an errno value.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

Result<OutputFile> OutputFile::Open(const std::string& path) {
  if (path.empty()) return OutputFile(Kind::kStandardOutput);
  struct stat st {};
  // A missing path, or anything other than a fifo or character device, goes to OpenFile, which
  // refuses whatever is not a regular file.
  if (::stat(path.c_str(), &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    return OpenFile(path);
  }
  // Never waited on: a fifo without a reader fails here (ENXIO) at once.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(errno == ENXIO ? kNoReader : errno);
  OutputFile out(Kind::kStream);
  out.stream_ = UniqueFd(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return Fail(errno);
  // The type is checked again on the open descriptor, because the path may name something else by
  // the time it is opened.
  if (!S_ISFIFO(opened.st_mode) && !S_ISCHR(opened.st_mode)) return Fail(kNotAFile);
  // Blocking is restored after the open succeeds, so writes wait for a slow reader instead of
  // failing with EAGAIN.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return Fail(errno);
  return out;
}

Result<OutputFile> OutputFile::OpenFile(const std::string& path) {
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  // A link counts as what it leads to; one that leads nowhere is refused.
  if (exists && ::stat(path.c_str(), &st) != 0) return Fail(errno);
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return Fail(kNotAFile);
  OutputFile out(Kind::kFile);
  out.target_ = path;
  if (exists) {
    // The new file takes the old one's place, wherever a link leads to it.
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return Fail(errno);
    out.target_ = real;
    out.mode_ = static_cast<int>(st.st_mode & 07777);
  }
  out.new_ = std::make_unique<TemporaryFile>();
  // The temporary file is made in the target's own folder, where it can replace the target in one
  // step.
  if (const int err = out.new_->Create(FolderOf(out.target_))) return Fail(err);
  return out;
}

Status OutputFile::Write(std::string_view bytes) {
  pending_ += bytes;
  // Three writes of 30000 bytes: the third brings pending_ to 90000, which is at least 65536, so
  // all 90000 bytes are written at once.
  return pending_.size() >= kPieceSize ? Drain() : Ok();
}

Status OutputFile::Drain() {
  if (pending_.empty()) return Ok();
  int err = 0;
  switch (kind_) {
    case Kind::kStandardOutput: err = WriteAll(STDOUT_FILENO, pending_); break;
    case Kind::kStream: err = WriteAll(stream_.get(), pending_); break;
    case Kind::kFile:
      err = new_->file().WriteAt(written_, pending_.data(), pending_.size());
      if (err == 0) written_ += static_cast<std::int64_t>(pending_.size());
      break;
  }
  // Pending bytes are dropped even when the write failed, while written_ advances only on success.
  pending_.clear();
  if (err != 0) return Fail(err);
  return Ok();
}

Status OutputFile::PutInPlace() {
  // mode_ stays -1 when there was no old file, so the temporary file keeps its own permissions.
  if (mode_ >= 0 && ::fchmod(new_->file().fd(), static_cast<mode_t>(mode_)) != 0) {
    return Fail(errno);
  }
  if (const int err = new_->PutInPlace(target_)) return Fail(err);
  return Ok();
}

Status OutputFile::Finish() {
  if (Status drained = Drain(); !drained.ok()) return drained;
  switch (kind_) {
    case Kind::kStandardOutput: break;
    case Kind::kStream:
      // The descriptor is released to close directly, so a close error can be reported.
      if (::close(stream_.release()) != 0) return Fail(errno);
      break;
    case Kind::kFile: return PutInPlace();
  }
  return Ok();
}

}  // namespace qb
