// Where a command's output goes, written so that a failure never costs the
// file it was to replace: standard output; a fifo or character device,
// written as it is (a fifo nothing reads is refused at once, never waited
// on); or a file, written whole under a temporary name (none at all where
// the file system allows) beside its target and put in its place in one
// step only once it is complete and on the disk. Until then, and after any
// failure or kill, the old file stays as it was. (A kill in the moment
// between naming the new file and the rename leaves it under a hidden
// name; the next output into that folder removes it.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace qb {

class OutputFile {
 public:
  // What Open refuses: the errno values it gives for them.
  static constexpr int kNoReader = ENXIO;        // a fifo that no process reads
  static constexpr int kNotAFile = EMEDIUMTYPE;  // a socket or block device

  // Standard output when path is empty. The error's code is an errno value.
  [[nodiscard]] static Result<OutputFile> Open(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without Finish the new text is dropped: the old file stays.
  ~OutputFile();

  // Appends bytes (kept and written in large pieces). An errno value.
  [[nodiscard]] Status Write(std::string_view bytes);
  // Writes what is kept, flushes a file to the disk and puts it in place.
  [[nodiscard]] Status Finish();

 private:
  enum class Kind { kStandardOutput, kStream, kFile };
  explicit OutputFile(Kind kind) : kind_(kind) {}
  [[nodiscard]] Status Drain();
  [[nodiscard]] Status PutInPlace();

  Kind kind_;
  UniqueFd stream_;     // a fifo or character device
  File file_;           // the new file
  std::string temp_;    // its temporary name, once it has one
  std::string target_;  // the file it replaces
  int mode_ = -1;       // the old file's permissions, which the new one takes
  std::string pending_;
  std::int64_t written_ = 0;
  bool finished_ = false;
};

}  // namespace qb
