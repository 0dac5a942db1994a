// When a host file last changed, as far as its inode tells without reading
// it: what tells a file read before from one changed since.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qb {

struct HostFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  bool regular = false;
  bool operator==(const HostFileStamp&) const = default;
};

// A folder's times change with what it holds, so only its identity counts.
HostFileStamp StampOf(const struct stat& st);

// The stamp of what path names now (links followed); 0 or errno.
[[nodiscard]] int ReadHostFileStamp(const std::string& path, HostFileStamp& stamp);

// A regular file unchanged for a few seconds before it was stamped: any
// write to it from then on gives it another stamp. A write to a file that
// changed just before may keep its times, as a file system's clock ticks in
// steps (milliseconds, or two seconds on FAT).
bool IsSettled(const HostFileStamp& stamp);

}  // namespace qb
