/*
 * Turns report lines into plain text and writes them to the OutputFile that ReportFile holds from
 * Create to Close. Emit and Close use file_ without checking it, so they need a successful Create
 * first.
 */
#include "query/report_device.h"

#include <algorithm>
#include <utility>

namespace qb {

std::string PlainTextLine(std::string_view line) {
  std::string text(line);
  std::replace(text.begin(), text.end(), '\0', ' ');
  text += "\r\n";
  return text;
}

int ReportFile::Create(const std::string& path) {
  // Any earlier handle is dropped first, so a failed Create leaves no file open.
  file_.reset();
  Result<OutputFile> opened = OutputFile::OpenFile(path);
  if (!opened.ok()) return opened.error().code;
  file_.emplace(std::move(*opened));
  return 0;
}

bool ReportFile::Emit(std::string_view line) { return file_->Write(PlainTextLine(line)).ok(); }

bool ReportFile::Close() {
  const bool whole = file_->Finish().ok();
  file_.reset();
  return whole;
}

}  // namespace qb
