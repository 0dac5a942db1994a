#include "query/report_printer.h"

#include <utility>

namespace qb {

ReportPrinter::ReportPrinter(PipedCommand::GiveUp giveUp, std::chrono::milliseconds stallLimit)
    : give_up_(std::move(giveUp)), stall_limit_(stallLimit) {}

bool ReportPrinter::Start(const std::string& command) {
  return command_.Start(command, stall_limit_);
}

bool ReportPrinter::Emit(std::string_view line) {
  return command_.Write(PlainTextLine(line), give_up_) == PipedCommand::Result::kDone;
}

bool ReportPrinter::Finish() { return command_.Finish(give_up_) == PipedCommand::Result::kDone; }

}  // namespace qb
