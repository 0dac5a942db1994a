#include "query/report_printer.h"

#include <utility>

namespace qb {

ReportPrinter::ReportPrinter(PipedCommand::GiveUp give_up, std::chrono::milliseconds stall_limit)
    : give_up_(std::move(give_up)), stall_limit_(stall_limit) {}

bool ReportPrinter::Start(const std::string& command) {
  return command_.Start(command, stall_limit_);
}

bool ReportPrinter::Emit(std::string_view line) {
  return command_.Write(PlainTextLine(line), give_up_) == PipedCommand::Result::kDone;
}

bool ReportPrinter::Finish() { return command_.Finish(give_up_) == PipedCommand::Result::kDone; }

}  // namespace qb
