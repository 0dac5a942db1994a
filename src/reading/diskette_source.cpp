/*
 * Sets source's host path to the absolute, normalized form of hostPath, then uses stat to record
 * whether it is a folder (with device and inode), a block device, or a regular image file (with
 * detected kind, size and nanosecond modification time).
 */
#include "reading/diskette_source.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace qb {

void DescribeSource(const std::string& hostPath, DisketteSource& source) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
  // If making the path absolute fails, the path is kept as given rather than left empty.
  source.hostPath = error ? hostPath : absolute.lexically_normal().string();
  struct stat st {};
  // When stat fails, only the path is set; kind and the other figures keep what source already
  // held.
  if (::stat(hostPath.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    source.kind = DisketteSource::Kind::kFolder;
    source.device = static_cast<std::uint64_t>(st.st_dev);
    source.inode = static_cast<std::uint64_t>(st.st_ino);
  } else if (S_ISBLK(st.st_mode)) {
    source.kind = DisketteSource::Kind::kDevice;
  } else if (S_ISREG(st.st_mode)) {
    source.kind = DisketteSource::Kind::kImageFile;
    source.imageKind = DetectImageFileKind(hostPath);
    source.imageSize = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are combined into one count; for example, 2 s and 500 ns give
    // 2'000'000'500.
    source.imageMtimeNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
}

}  // namespace qb
