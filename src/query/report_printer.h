// The printer: there is no parallel port, so report lines go to the standard
// input of a print command (a shell command line such as "lp"). Its own
// output is discarded so it cannot write over the full-screen display; the
// first line of its error output is kept to say why it failed.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "query/report_device.h"

namespace qb {

class ReportPrinter : public ReportDevice {
 public:
  // give_up is asked while the command does not take the report (true ends
  // the command); stall_limit is how long it may take nothing before it
  // counts as a failed printer.
  ReportPrinter(PipedCommand::GiveUp giveUp, std::chrono::milliseconds stallLimit);

  // Runs the command with /bin/sh -c; false when it cannot be started.
  bool Start(const std::string& command);
  // False when the command no longer reads its input, was given up or is stuck.
  bool Emit(std::string_view line) override;
  // Ends the input and waits for the command; true only when it exited with
  // status 0.
  bool Finish();
  const std::string& errorLine() const { return command_.errorLine(); }

 private:
  PipedCommand command_;
  PipedCommand::GiveUp giveUp_;
  std::chrono::milliseconds stallLimit_;
};

}  // namespace qb
