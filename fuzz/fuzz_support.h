// What the fuzz targets share: a private scratch folder for the files the
// code under test opens by name, whole-file writes, and a way to report a
// broken promise as a finding.
#pragma once

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace qb::fuzz {

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qb_fuzz_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The one scratch folder of this fuzzing process, removed at exit.
inline const ScratchFolder& Scratch() {
  static ScratchFolder folder;
  return folder;
}

// Replaces the file with exactly these bytes.
inline void WriteWhole(const std::string& path, const void* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The bytes of a whole file.
inline std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, block, sizeof block)) > 0)
    bytes.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

// Run first in an image decoding child. A fault there ends the child alone,
// which the parent must take as a read error; the engine's crash file is for
// faults of this process, so the child does not write one. The sanitizer's
// report goes to $QB_FUZZ_CHILD_REPORTS.PID when that is set, to be read
// for faults of our own code (the rest belong to the image library).
inline void QuietDecodingChild() {
  __sanitizer_set_death_callback(nullptr);
  const char* reports = std::getenv("QB_FUZZ_CHILD_REPORTS");
  if (reports != nullptr && *reports != '\0') __sanitizer_set_report_path(reports);
}

// A call made only to drive the code under test: its result is not what
// the target checks (the state it leaves behind is).
template <typename Result>
void Exercised(const Result& /*result*/) {}

// A promise of the code under test did not hold for this input.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::abort();
}

// Reads little-endian fields from the fuzz input, zeros past its end.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t U16() { return static_cast<std::uint32_t>(Byte() | (Byte() << 8)); }
  std::uint32_t U32() { return U16() | (U16() << 16); }
  std::size_t left() const { return size_ - pos_; }
  const std::uint8_t* here() const { return data_ + pos_; }
  void Skip(std::size_t n) { pos_ += n < left() ? n : left(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Lays a sparse image out in path: its size (u32, cut to maxSize), then
// chunks of (offset u32, length u16, bytes) over zeros. Small inputs so
// describe FAT16 and FAT32 volumes of many megabytes.
inline void WriteSparse(const std::string& path, InputReader in, std::uint32_t maxSize) {
  const std::uint32_t size = in.U32() % (maxSize + 1);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) Finding("scratch image");
  while (in.left() >= 6) {
    const std::uint32_t offset = in.U32();
    std::size_t length = in.U16();
    if (length > in.left()) length = in.left();
    if (offset < size) {
      const std::size_t fits = std::min<std::size_t>(length, size - offset);
      if (::pwrite(fd, in.here(), fits, offset) != static_cast<ssize_t>(fits)) {
        Finding("scratch image write");
      }
    }
    in.Skip(length);
  }
  ::close(fd);
}

}  // namespace qb::fuzz
