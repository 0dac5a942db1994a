// The steps of a report that need no screen: making room for its table and
// sending its pages to a device. The report commands and the shell's report
// both run them.
#pragma once

#include <string>

#include "catalog/catalog.h"
#include "query/report_device.h"
#include "query/report_layout.h"
#include "query/report_page.h"
#include "ui/report_table.h"

namespace qb {

// Allocates the table of shape (empty rows), refusing before it allocates
// when the memory is not there. Empty, or the message that says so.
std::string AllocateReportTable(const ReportShape& shape, ReportTable& table);

enum class ReportEnd { kDone, kDeviceFailed };

// Emits every page: how the device took them, or the failure of a comment
// read.
Result<ReportEnd> EmitReportPages(const ReportPageSource& source, ReportDevice& device);

}  // namespace qb
