/*
 * Derives a stamp from a file's inode data and judges whether its times are old enough that a
 * later write must change them.
 */
#include "platform/host_file_stamp.h"

#include <cerrno>
#include <ctime>

namespace qb {

namespace {

// Longer than the coarsest clock tick of a file system in use (FAT's two
// seconds).
constexpr std::int64_t kSettledNs = 3'000'000'000;

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

HostFileStamp StampOf(const struct stat& st) {
  // Folders keep only device and inode, so adding an entry leaves their stamp equal.
  if (S_ISDIR(st.st_mode)) return {st.st_dev, st.st_ino, 0, 0, 0, false};
  return {
      st.st_dev,          st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
      S_ISREG(st.st_mode)};
}

int ReadHostFileStamp(const std::string& path, HostFileStamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  stamp = StampOf(st);
  return 0;
}

bool IsSettled(const HostFileStamp& stamp) {
  timespec now{};
  if (!stamp.regular || ::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // Both times must lie at least three seconds before now: a file modified at 10.0 s is settled
  // from 13.0 s on.
  const std::int64_t before = Nanoseconds(now) - kSettledNs;
  return stamp.ctimeNs <= before && stamp.mtimeNs <= before;
}

}  // namespace qb
