#include "query/report_run.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/available_memory.h"

namespace qb {

namespace {

std::string MemoryMessage(std::int64_t need, std::int64_t have) {
  return "Unable to produce report; need " + std::to_string(need) +
         " bytes of free RAM; have only " + std::to_string(have) + ".";
}

}  // namespace

std::string AllocateReportTable(const ReportShape& shape, ReportTable& table) {
  const std::int64_t need = shape.rows * static_cast<std::int64_t>(kReportRowSize);
  const std::int64_t have = AvailableMemory();
  // A system that does not tell its free memory is not taken to have none.
  if (have >= 0 && have < need) return MemoryMessage(need, have);
  try {
    table.resize(static_cast<std::size_t>(shape.rows));
  } catch (const std::exception&) {  // bad_alloc or length_error: the memory is not there
    return MemoryMessage(need, std::max<std::int64_t>(AvailableMemory(), 0));
  }
  return {};
}

Result<ReportEnd> EmitReportPages(const ReportPageSource& source, ReportDevice& device) {
  std::vector<std::string> lines;
  for (std::int64_t page = 1; page <= source.shape.pages; ++page) {
    QB_TRY(FormatReportPage(source, page, lines));
    for (const std::string& line : lines)
      if (!device.Emit(line)) return ReportEnd::kDeviceFailed;
  }
  return ReportEnd::kDone;
}

}  // namespace qb
