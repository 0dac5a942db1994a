#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/cleanup.h"

namespace qb {

namespace {

constexpr std::size_t kPieceSize = 1 << 16;

constexpr std::string_view kTemporaryPrefix = ".qbout-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A name beside target that nothing else uses: hidden, and telling whose it is.
std::string TemporaryName(const std::string& target) {
  static unsigned counter = 0;
  return FolderOf(target) + "/" + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(counter++) + std::string(kTemporarySuffix);
}

// The process that made the temporary file name, or 0 when name is none.
pid_t MakerOf(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.size() < kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
    return 0;
  name = name.substr(kTemporaryPrefix.size(),
                     name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : name.substr(dash + 1)) {
    if (c < '0' || c > '9') return 0;
  }
  return pid;
}

// Removes the temporary files in folder that a killed output left (a kill
// between naming the new file and renaming it): those of processes that
// are gone.
void SweepLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t maker = MakerOf(entry->d_name);
    if (maker <= 0 || maker == ::getpid()) continue;
    // Only a process that is gone: a live one may be about to rename it.
    if (::kill(maker, 0) == 0 || errno != ESRCH) continue;
    IgnoreCleanupResult(RemoveFile(folder + "/" + entry->d_name));
  }
  ::closedir(dir);
}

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

bool IsUnnamedUnsupported(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

}  // namespace

Result<OutputFile> OutputFile::Open(const std::string& path) {
  if (path.empty()) return OutputFile(Kind::kStandardOutput);
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  // A link counts as what it leads to; one that leads nowhere is refused.
  if (exists && ::stat(path.c_str(), &st) != 0) return Fail(errno);
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    // Never waited on: a fifo without a reader fails here (ENXIO) at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(errno == ENXIO ? kNoReader : errno);
    OutputFile out(Kind::kStream);
    out.stream_ = UniqueFd(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return Fail(errno);
    if (!S_ISFIFO(opened.st_mode) && !S_ISCHR(opened.st_mode)) return Fail(kNotAFile);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return Fail(errno);
    return out;
  }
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
  SweepLeftovers(FolderOf(out.target_));
  int err = out.file_.OpenUnnamed(FolderOf(out.target_));
  if (IsUnnamedUnsupported(err)) {
    // A file system without unnamed files: a hidden name it takes at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      out.temp_ = TemporaryName(out.target_);
      err = out.file_.Open(out.temp_, File::Mode::kCreateNew);
      if (err != EEXIST) break;
    }
    if (err != 0) out.temp_.clear();
  }
  if (err != 0) return Fail(err);
  return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : kind_(other.kind_),
      stream_(std::move(other.stream_)),
      file_(std::move(other.file_)),
      temp_(std::exchange(other.temp_, {})),
      target_(std::move(other.target_)),
      mode_(other.mode_),
      pending_(std::move(other.pending_)),
      written_(other.written_),
      finished_(std::exchange(other.finished_, true)) {}

OutputFile::~OutputFile() {
  if (finished_) return;
  IgnoreCleanupResult(file_.Close());
  if (!temp_.empty()) IgnoreCleanupResult(RemoveFile(temp_));
}

Status OutputFile::Write(std::string_view bytes) {
  pending_ += bytes;
  return pending_.size() >= kPieceSize ? Drain() : Ok();
}

Status OutputFile::Drain() {
  if (pending_.empty()) return Ok();
  int err = 0;
  switch (kind_) {
    case Kind::kStandardOutput: err = WriteAll(STDOUT_FILENO, pending_); break;
    case Kind::kStream: err = WriteAll(stream_.get(), pending_); break;
    case Kind::kFile:
      err = file_.WriteAt(written_, pending_.data(), pending_.size());
      if (err == 0) written_ += static_cast<std::int64_t>(pending_.size());
      break;
  }
  pending_.clear();
  if (err != 0) return Fail(err);
  return Ok();
}

Status OutputFile::PutInPlace() {
  if (mode_ >= 0 && ::fchmod(file_.fd(), static_cast<mode_t>(mode_)) != 0) return Fail(errno);
  if (const int err = file_.Sync()) return Fail(err);
  if (temp_.empty()) {
    // An unnamed file takes a temporary name first: only a rename can
    // replace the old file in one step.
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      temp_ = TemporaryName(target_);
      err = file_.LinkTo(temp_);
    }
    if (err != 0) {
      temp_.clear();
      return Fail(err);
    }
  }
  if (const int err = file_.Close()) return Fail(err);
  if (const int err = RenameFile(temp_, target_)) return Fail(err);
  temp_.clear();
  // The new name must survive a crash too: the folder is flushed (best effort).
  File folder;
  if (folder.Open(FolderOf(target_), File::Mode::kRead, true, File::Kind::kFolder) == 0)
    IgnoreCleanupResult(folder.Sync());
  return Ok();
}

Status OutputFile::Finish() {
  Status drained = Drain();
  if (drained.ok()) {
    switch (kind_) {
      case Kind::kStandardOutput: break;
      case Kind::kStream:
        if (::close(stream_.release()) != 0) drained = Fail(errno);
        break;
      case Kind::kFile: drained = PutInPlace(); break;
    }
  }
  if (!drained.ok()) return drained;
  finished_ = true;
  return Ok();
}

}  // namespace qb
