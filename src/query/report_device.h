// Where report lines go. A device takes one line at a time and says when it
// failed, so the report can stop at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/output_file.h"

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

// The report file, replaced each time it is created: the new report is
// written beside it and takes its place only when whole, so a report that
// fails part way leaves the older one as it was. Anything but a plain file
// at its path (a fifo, a socket, a device) is left alone.
class ReportFile : public ReportDevice {
 public:
  // 0 or the errno of the failure (File::kWrongKind for a path that holds
  // no plain file).
  [[nodiscard]] int Create(const std::string& path);
  bool Emit(std::string_view line) override;
  // Puts the whole report in place: false when it could not be.
  bool Close();

 private:
  std::optional<OutputFile> file_;
};

}  // namespace qb
