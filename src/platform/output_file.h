// Where a command's output goes, written so that a failure never costs the
// file it was to replace: standard output; a fifo or character device,
// written as it is (a fifo nothing reads is refused at once, never waited
// on); or a file, written whole as a TemporaryFile beside its target and put
// in its place in one step only once it is complete and on the disk. Until
// then, and after any failure or kill, the old file stays as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/temporary_file.h"
#include "platform/unique_fd.h"

namespace qb {

class OutputFile {
 public:
  // What Open refuses: the errno values it gives for them.
  static constexpr int kNoReader = ENXIO;        // a fifo that no process reads
  static constexpr int kNotAFile = EMEDIUMTYPE;  // a socket or block device

  // Standard output when path is empty. The error's code is an errno value.
  [[nodiscard]] static Result<OutputFile> Open(const std::string& path);
  // A file only: anything else at path (a fifo, a socket, a device, a
  // folder) is refused before it is opened, and left alone.
  [[nodiscard]] static Result<OutputFile> OpenFile(const std::string& path);

  OutputFile(OutputFile&& other) noexcept = default;
  OutputFile& operator=(OutputFile&& other) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without Finish the new text is dropped: the old file stays.
  ~OutputFile() = default;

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
  UniqueFd stream_;                     // a fifo or character device
  std::unique_ptr<TemporaryFile> new_;  // the new file
  std::string target_;                  // the file it replaces
  int mode_ = -1;                       // the old file's permissions, which the new one takes
  std::string pending_;
  std::int64_t written_ = 0;
};

}  // namespace qb
