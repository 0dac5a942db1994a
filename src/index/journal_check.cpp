#include "index/journal_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include "index/index_file.h"
#include "index/open_indexes.h"
#include "index/wal_record.h"
#include "platform/cleanup.h"
#include "platform/file.h"
#include "platform/file_commit.h"

namespace qb {

namespace {

// Another program's check takes a moment; one that holds the lock longer
// waits for SQLite's own locks, which give up after 5 seconds.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockRetry = std::chrono::milliseconds(5);

// SQLite's locks on the database file (its pending, reserved and shared
// bytes) and on the WAL's index (the WAL's locks and the byte every
// connection holds while it has the file open, at 128).
constexpr off_t kDatabaseLocks = 0x40000000;
constexpr off_t kDatabaseLockBytes = 512;
constexpr off_t kShmLocks = 120;
constexpr off_t kShmLockBytes = 9;

const char kLocksRefused[] = "the file system refuses locks";

bool RefusesLocks(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

// The record file, locked for this check (a lock of the open file itself,
// so that two threads of this process wait for each other too).
Result<UniqueFd> LockChecks(const std::string& path) {
  const std::string name = path + std::string(kWalRecordSuffix);
  UniqueFd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd.get() < 0)
    return Fail(errno, "its record " + LastPathPart(name) + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(EINVAL, "its record " + LastPathPart(name) + " is not a plain file");
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) return fd;
    const int error = errno;
    if (RefusesLocks(error)) return Fail(error, kLocksRefused);
    if (error != EAGAIN && error != EACCES && error != EINTR)
      return Fail(error, std::strerror(error));
    if (std::chrono::steady_clock::now() > deadline)
      return Fail(error, "another program keeps it locked");
    std::this_thread::sleep_for(kLockRetry);
  }
}

// Whether another process holds a lock on any of length bytes from start
// of the plain file at path (false when there is none).
Result<bool> LockedByAnother(const std::string& path, off_t start, off_t length) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  if (::fcntl(fd.get(), F_GETLK, &probe) != 0) {
    const int error = errno;
    return Fail(error, RefusesLocks(error) ? kLocksRefused : std::strerror(error));
  }
  return probe.l_type != F_UNLCK;
}

struct SideFile {
  bool present = false;
  bool plain = false;
  std::int64_t size = 0;
};

SideFile FindSideFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return SideFile{errno != ENOENT, false, 0};
  return SideFile{true, S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Whether SQLite could take anything from the WAL whose header is given:
// it holds a frame of this header's salts that ends a transaction. A WAL
// without one is what a write of the index stopped before its commit
// leaves (the header of a restarted WAL is written with its first page);
// SQLite replays nothing of it. Reads 24 bytes per frame.
bool MayHoldACommit(File& wal, const WalHeader& header, std::int64_t size) {
  constexpr std::uint32_t kVersion = 3007000;
  const std::uint32_t magic = BigEndian32(&header[0]);
  const std::uint32_t pageSize = BigEndian32(&header[8]);
  if ((magic & 0xFFFFFFFEu) != 0x377f0682u || BigEndian32(&header[4]) != kVersion ||
      pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
    return true;
  constexpr std::int64_t kFrameHeader = 24;
  const std::int64_t frameSize = kFrameHeader + pageSize;
  for (std::int64_t at = std::tuple_size_v<WalHeader>; at + kFrameHeader <= size; at += frameSize) {
    unsigned char frame[kFrameHeader];
    if (wal.ReadAt(at, frame, sizeof frame) != 0) return true;
    const bool salted = std::equal(frame + 8, frame + 16, header.begin() + 16);
    if (salted && BigEndian32(frame + 4) != 0) return true;
  }
  return false;
}

// Whether the WAL at path can be left where it is: there is none, it is
// empty (SQLite takes it for none), its header is the one recorded for the
// index file, or SQLite could take nothing from it.
bool WalMayStay(const std::string& walPath, const SideFile& wal, const std::string& indexPath,
                const IndexFileFound& index) {
  if (!wal.present) return true;
  if (!wal.plain) return false;
  if (wal.size == 0) return true;
  File file;
  WalHeader header{};
  if (file.Open(walPath, File::Mode::kRead, false) != 0 ||
      file.ReadAt(0, header.data(), header.size()) != 0)
    return false;
  if (index.kind == IndexFileKind::kPlainFile && ReadWalRecord(indexPath, index.inode) == header)
    return true;
  return !MayHoldACommit(file, header, wal.size);
}

// Whether the rollback journal at path can be left where it is: there is
// none, or it holds no page (no more than its header) and the index file
// holds nothing, which is what a kill leaves while the program makes a new
// index (its first page is written under such a journal). SQLite never
// replays a journal onto an empty file: it deletes it.
bool JournalMayStay(const SideFile& journal, const std::string& indexPath) {
  constexpr std::int64_t kJournalHeader = 512;
  if (!journal.present) return true;
  if (!journal.plain || journal.size > kJournalHeader) return false;
  const SideFile index = FindSideFile(indexPath);
  return !index.present || (index.plain && index.size == 0);
}

// Copies the file at from (nothing when it is missing) to the new name to,
// never over a file: 0 or an errno value, and then nothing is left at to.
int CopyToNewName(const std::string& from, const std::string& to) {
  File source;
  const int opened = source.Open(from, File::Mode::kRead, false);
  if (opened != 0 && opened != ENOENT) return opened;
  File copy;
  // Without a name until it is whole, where the file system allows.
  const bool unnamed = copy.OpenUnnamed(FolderOf(to)) == 0;
  if (!unnamed) {
    if (int err = copy.Open(to, File::Mode::kCreateNew, false)) return err;
  }
  int err = 0;
  if (source.isOpen()) {
    std::vector<char> block(1 << 20);
    std::int64_t offset = 0;
    for (;;) {
      std::size_t count = 0;
      err = source.ReadSomeAt(offset, block.data(), block.size(), count);
      if (err != 0 || count == 0) break;
      err = copy.WriteAt(offset, block.data(), count);
      if (err != 0) break;
      offset += static_cast<std::int64_t>(count);
    }
  }
  if (err == 0) err = copy.Sync();
  if (err == 0 && unnamed) err = copy.LinkTo(to);
  if (err != 0 && !unnamed) IgnoreCleanupResult(RemoveFile(to));
  return err;
}

// What was done to keep a set, to be undone when a later step fails.
class KeptSet {
 public:
  ~KeptSet() {
    if (done_) return;
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it)
      IgnoreCleanupResult(RenameNoReplace(it->second, it->first));
    for (const std::string& copy : copies_) IgnoreCleanupResult(RemoveFile(copy));
  }
  int Copy(const std::string& from, const std::string& to) {
    const int err = CopyToNewName(from, to);
    if (err == 0) copies_.push_back(to);
    return err;
  }
  int Move(const std::string& from, const std::string& to) {
    const int err = MoveToNewName(from, to);
    if (err == 0) moved_.emplace_back(from, to);
    return err;
  }
  void Keep() { done_ = true; }

 private:
  std::vector<std::string> copies_;
  std::vector<std::pair<std::string, std::string>> moved_;
  bool done_ = false;
};

// Keeps the index (copied) and its journal files as they are under the
// first free kept name: a WAL that may stay is copied, with its -shm when
// that is a plain file, and so is a rollback journal that may stay; every
// other journal file is moved. The kept name's
// last part.
Result<std::string> KeepJournalsAside(const std::string& path, bool walStays, bool journalStays) {
  int error = EEXIST;
  for (int n = 1; n <= kKeptIndexNames && error == EEXIST; ++n) {
    const std::string kept = KeptIndexName(path, n);
    if (KeptIndexNameTaken(kept)) continue;
    KeptSet set;
    error = set.Copy(path, kept);
    for (const char* side : kIndexSideFiles) {
      const SideFile found = FindSideFile(path + side);
      if (error != 0 || !found.present) continue;
      const bool stays =
          std::strcmp(side, "-journal") == 0 ? journalStays : walStays && found.plain;
      error = stays ? set.Copy(path + side, kept + side) : set.Move(path + side, kept + side);
    }
    if (error != 0) continue;
    set.Keep();
    return LastPathPart(kept);
  }
  return Fail(error, error == EEXIST ? "every name up to .D99 is taken" : std::strerror(error));
}

}  // namespace

Result<JournalCheck> CheckIndexJournals(const std::string& path) {
  JournalCheck check;
  QB_TRY_ASSIGN(check.lock_, LockChecks(path));
  QB_TRY_ASSIGN(const IndexFileFound index, FindIndexFile(path));
  if (index.kind == IndexFileKind::kOther) return check;  // set aside whole as damage
  if (index.kind == IndexFileKind::kPlainFile) {
    if (IsOpenInThisProcess(index.device, index.inode)) return check;
    QB_TRY_ASSIGN(const bool inUse, LockedByAnother(path, kDatabaseLocks, kDatabaseLockBytes));
    if (inUse) return check;
    QB_TRY_ASSIGN(const bool walInUse, LockedByAnother(path + "-shm", kShmLocks, kShmLockBytes));
    if (walInUse) return check;
  }
  const std::string walPath = path + "-wal";
  const bool walStays = WalMayStay(walPath, FindSideFile(walPath), path, index);
  // SQLite would write through a link at the -shm's name.
  const SideFile shm = FindSideFile(path + "-shm");
  const bool journalStays = JournalMayStay(FindSideFile(path + "-journal"), path);
  if (walStays && journalStays && (!shm.present || shm.plain)) return check;
  Result<std::string> kept = KeepJournalsAside(path, walStays, journalStays);
  if (!kept.ok()) {
    return Fail(kept.error().code,
                "a journal it did not write lies beside it and could not be kept aside: " +
                    kept.error().message);
  }
  check.notice_ = "The index " + LastPathPart(path) +
                  " had a journal it did not write beside it; kept with a copy of the index as " +
                  *kept + ".";
  return check;
}

}  // namespace qb
