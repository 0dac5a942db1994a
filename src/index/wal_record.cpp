/*
 * Writes and checks the record beside an index that names the WAL it last committed into: 8 magic
 * bytes, the index file's inode and the 32-byte WAL header, 48 bytes in all. WriteWalRecord builds
 * it with MakeRecord and syncs it in place. ReadWalRecord rebuilds the expected bytes from the
 * inode it is given and the header it read, so any difference in magic, inode or length gives no
 * record.
 */
#include "index/wal_record.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "platform/unique_fd.h"

namespace qb {

namespace {

// "QXIWAL01", the inode of the index file (8 bytes, little-endian), then the
// WAL header as it is in the WAL.
constexpr char kMagic[8] = {'Q', 'X', 'I', 'W', 'A', 'L', '0', '1'};
// 8 magic bytes plus 8 inode bytes plus 32 header bytes: 48.
constexpr std::size_t kRecordSize = sizeof kMagic + 8 + std::tuple_size_v<WalHeader>;
using Record = std::array<unsigned char, kRecordSize>;

Record MakeRecord(std::uint64_t inode, const WalHeader& header) {
  Record record{};
  std::memcpy(record.data(), kMagic, sizeof kMagic);
  // Little-endian: an inode of 0x0102 gives bytes 02 01 followed by six zeros.
  for (std::size_t k = 0; k < 8; ++k)
    record[sizeof kMagic + k] = static_cast<unsigned char>(inode >> (8 * k));
  std::copy(header.begin(), header.end(), record.begin() + sizeof kMagic + 8);
  return record;
}

// Like SQLite's own files, the record is read and written with the system's
// calls, not through the program's file layer.
UniqueFd OpenRecord(const std::string& indexPath, int flags) {
  // O_NOFOLLOW refuses a link at the name; O_NONBLOCK keeps the open from waiting on a FIFO, which
  // the S_ISREG check below then refuses.
  UniqueFd fd(::open((indexPath + std::string(kWalRecordSuffix)).c_str(),
                     flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  struct stat st {};
  if (fd.get() >= 0 && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    fd.reset();
    // Set so that WriteWalRecord reports something that is no regular file as EINVAL.
    errno = EINVAL;
  }
  return fd;
}

Error RecordFailure(const std::string& indexPath, int error) {
  // With no slash, npos plus one wraps to 0 and the whole path is shown.
  const std::size_t slash = indexPath.rfind('/');
  return Fail(SQLITE_IOERR, "its record " + indexPath.substr(slash + 1) +
                                std::string(kWalRecordSuffix) + ": " + std::strerror(error));
}

}  // namespace

std::optional<WalHeader> ReadWalRecord(const std::string& indexPath, std::uint64_t inode) {
  const UniqueFd fd = OpenRecord(indexPath, O_RDONLY);
  if (fd.get() < 0) return std::nullopt;
  // One byte more than a record, to tell a longer file.
  std::array<unsigned char, kRecordSize + 1> bytes{};
  const ssize_t n = ::pread(fd.get(), bytes.data(), bytes.size(), 0);
  // A failed read (-1), a short file or a longer one (49 bytes read) all give no record.
  if (n != static_cast<ssize_t>(kRecordSize)) return std::nullopt;
  WalHeader header{};
  std::copy_n(bytes.begin() + sizeof kMagic + 8, header.size(), header.begin());
  const Record expected = MakeRecord(inode, header);
  // Only magic and inode can differ here; the header part matches by construction.
  if (!std::equal(expected.begin(), expected.end(), bytes.begin())) return std::nullopt;
  return header;
}

Status WriteWalRecord(const std::string& indexPath, std::uint64_t inode, const WalHeader& header) {
  const UniqueFd fd = OpenRecord(indexPath, O_RDWR | O_CREAT);
  if (fd.get() < 0) return RecordFailure(indexPath, errno);
  const Record record = MakeRecord(inode, header);
  errno = 0;
  // errno is cleared first so that a short write that sets none is reported as EIO.
  if (::pwrite(fd.get(), record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()))
    return RecordFailure(indexPath, errno != 0 ? errno : EIO);
  // The truncate drops any longer tail already in the file, and fdatasync puts the record on the
  // disk before this returns.
  if (::ftruncate(fd.get(), static_cast<off_t>(record.size())) != 0 || ::fdatasync(fd.get()) != 0)
    return RecordFailure(indexPath, errno);
  return Ok();
}

}  // namespace qb
