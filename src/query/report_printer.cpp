/*
 * ReportPrinter writes each line as CR LF plain text to the piped print command. A line or finish
 * counts as failed unless PipedCommand returns kDone, and Start must come first.
 */
#include "query/report_printer.h"

#include <utility>

namespace qb {

ReportPrinter::ReportPrinter(PipedCommand::GiveUp giveUp, std::chrono::milliseconds stallLimit)
    : giveUp_(std::move(giveUp)), stallLimit_(stallLimit) {}

bool ReportPrinter::Start(const std::string& command) {
  return command_.Start(command, stallLimit_);
}

bool ReportPrinter::Emit(std::string_view line) {
  return command_.Write(PlainTextLine(line), giveUp_) == PipedCommand::Result::kDone;
}

bool ReportPrinter::Finish() { return command_.Finish(giveUp_) == PipedCommand::Result::kDone; }

}  // namespace qb
