/*
 * Writes a file beside its target and renames it over the target only when complete. Create tries
 * an unnamed file from File::OpenUnnamed first, and falls back to a hidden ".qbcopy-PID-N.tmp"
 * name whose mark is registered among the leftover names. PutInPlace must follow Create: it syncs,
 * gives an unnamed file a fresh name, closes, and calls ReplaceWithFile. Every failure goes
 * through Discard, which closes the file, removes any name and drops its mark. SweepLeftovers runs
 * from Create once per folder per process and deletes regular files named for processes that no
 * longer exist.
 */
#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/cleanup.h"
#include "platform/file_commit.h"
#include "platform/leftover_files.h"

namespace qb {

namespace {

constexpr std::string_view kPrefix = ".qbcopy-";
constexpr std::string_view kSuffix = ".tmp";
// A name that already exists (EEXIST) makes the loop try the next counter value; after this many
// attempts the call returns EEXIST.
constexpr int kNameAttempts = 100;

std::string Join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool AllDigits(std::string_view text) {
  // At most 9 digits, so atoi cannot overflow an int ("999999999" still fits); an empty part such
  // as ".qbcopy--3.tmp" is refused.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process number in a temporary name ".qbcopy-PID-N.tmp"; 0 when the
// name is no such name.
pid_t OwnerOf(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix || name.size() <= kPrefix.size() + kSuffix.size() ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return 0;
  }
  // The size check above keeps this middle non-empty: ".qbcopy-1234-7.tmp" leaves "1234-7", so the
  // owner is 1234.
  name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !AllDigits(name.substr(0, dash)) ||
      !AllDigits(name.substr(dash + 1))) {
    return 0;
  }
  return static_cast<pid_t>(std::atoi(std::string(name.substr(0, dash)).c_str()));
}

// Signal 0 only probes. EPERM means the process exists under another user, so only ESRCH counts as
// gone.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// A folder once, by its path and its device and inode (a folder made anew
// under the same path may take the inode of one gone).
bool FirstVisit(const std::string& dir) {
  struct stat st {};
  // A folder that cannot be stat'ed is neither swept nor remembered, so a later call tries it
  // again.
  if (::stat(dir.c_str(), &st) != 0) return false;
  static std::mutex mutex;
  static std::set<std::tuple<dev_t, ino_t, std::string>> swept;
  const std::lock_guard lock(mutex);
  return swept.emplace(st.st_dev, st.st_ino, dir).second;
}

}  // namespace

void SweepLeftovers(const std::string& dir) {
  if (!FirstVisit(dir)) return;
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(stream)) {
    const pid_t owner = OwnerOf(entry->d_name);
    // 0 marks a name of another form. The process's own names are skipped, since they may still be
    // in use.
    if (owner <= 0 || owner == self || !Gone(owner)) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW with S_ISREG leaves a symlink or folder under such a name untouched.
    if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    ::unlinkat(::dirfd(stream), entry->d_name, 0);
  }
  ::closedir(stream);
}

TemporaryFile::~TemporaryFile() {
  // Once placed, the file's name is the target's, so nothing is removed.
  if (!placed_) Discard();
}

void TemporaryFile::Name(std::string& path, int& mark) {
  static std::atomic<unsigned> counter = 0;
  // The counter is shared by every instance and is atomic, so threads get distinct numbers; the
  // process number keeps processes apart.
  path = Join(dir_, std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                        std::to_string(counter++) + std::string(kSuffix));
  mark = KeepLeftoverName(path);
}

int TemporaryFile::Create(const std::string& dir) {
  // A reused object first drops any earlier file.
  Discard();
  dir_ = dir;
  placed_ = false;
  SweepLeftovers(dir);
  if (file_.OpenUnnamed(dir) == 0) {
    // Named at the end through /proc; without it, a name from the start.
    const std::string self = "/proc/self/fd/" + std::to_string(file_.fd());
    // Without /proc the unnamed file could not get its name later, so it is closed and a named
    // file is used instead.
    if (::access(self.c_str(), F_OK) == 0) {
      unnamed_ = true;
      return 0;
    }
    IgnoreCleanupResult(file_.Close());
  }
  unnamed_ = false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path;
    int mark = -1;
    Name(path, mark);
    // kCreateNew fails on an existing name; only EEXIST retries, and any other error returns at
    // once.
    const int err = file_.Open(path, File::Mode::kCreateNew);
    if (err == 0) {
      path_ = std::move(path);
      mark_ = mark;
      return 0;
    }
    // The mark is dropped on every failed attempt, so the signal handlers never remove a file this
    // object did not create.
    ForgetLeftoverName(mark);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

int TemporaryFile::PutInPlace(const std::string& target) {
  if (!file_.isOpen() || placed_) return EBADF;
  // On the disk before it takes the target's place: a crash then leaves the
  // old file or the whole new one.
  if (const int err = file_.Sync()) {
    Discard();
    return err;
  }
  // Runs only for an unnamed file that is not linked yet; a file named in Create already has path_
  // and skips it.
  for (int attempt = 0; unnamed_ && path_.empty() && attempt < kNameAttempts; ++attempt) {
    std::string path;
    int mark = -1;
    Name(path, mark);
    const int err = file_.LinkTo(path);
    if (err == 0) {
      path_ = std::move(path);
      mark_ = mark;
      break;
    }
    ForgetLeftoverName(mark);
    if (err != EEXIST) {
      Discard();
      return err;
    }
  }
  // An empty path_ here means every link attempt met EEXIST.
  if (path_.empty()) {
    Discard();
    return EEXIST;
  }
  // A close error fails the call like any other error, and the target is left untouched.
  int err = file_.Close();
  if (err == 0) err = ReplaceWithFile(path_, target);
  if (err != 0) {
    Discard();
    return err;
  }
  // The name is now the target's. Clearing the mark and path_ keeps the signal handlers and a
  // later Discard from deleting it.
  ForgetLeftoverName(std::exchange(mark_, -1));
  path_.clear();
  placed_ = true;
  return 0;
}

void TemporaryFile::Discard() {
  IgnoreCleanupResult(file_.Close());
  // An unnamed file that was never linked has an empty path_, so closing it is enough.
  if (!path_.empty()) IgnoreCleanupResult(RemoveFile(path_));
  ForgetLeftoverName(std::exchange(mark_, -1));
  path_.clear();
}

}  // namespace qb
