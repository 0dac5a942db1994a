// Where report lines go. A device takes one line at a time and says when it
// failed, so the report can stop at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace qb {

class ReportDevice {
 public:
  virtual ~ReportDevice() = default;
  // Sends one line; false when the device failed.
  virtual bool Emit(std::string_view line) = 0;
};

// A line as a text file or printer gets it: ended by CR LF, and with blanks
// for the code-0 characters of empty cells, which would make tools take the
// report for binary data.
std::string PlainTextLine(std::string_view line);

// The report file, replaced each time it is created.
class ReportFile : public ReportDevice {
 public:
  // 0 or the errno of the failure.
  int Create(const std::string& path);
  bool Emit(std::string_view line) override;
  // False when the last writes could not be completed.
  bool Close();

 private:
  File file_;
  std::int64_t size_ = 0;
};

}  // namespace qb
