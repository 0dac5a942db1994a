#include "query/report_device.h"

#include <algorithm>

namespace qb {

std::string PlainTextLine(std::string_view line) {
  std::string text(line);
  std::replace(text.begin(), text.end(), '\0', ' ');
  text += "\r\n";
  return text;
}

int ReportFile::Create(const std::string& path) {
  size_ = 0;
  return file_.Open(path, File::Mode::kCreateTruncate);
}

bool ReportFile::Emit(std::string_view line) {
  const std::string text = PlainTextLine(line);
  if (file_.WriteAt(size_, text.data(), text.size()) != 0) return false;
  size_ += static_cast<std::int64_t>(text.size());
  return true;
}

bool ReportFile::Close() { return file_.Close() == 0; }

}  // namespace qb
