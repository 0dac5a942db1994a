// The printer: there is no parallel port, so report lines go to the standard
// input of a print command (a shell command line such as "lp"). Its own
// output is discarded so it cannot write over the full-screen display.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "query/report_device.h"

namespace qb {

class ReportPrinter : public ReportDevice {
 public:
  ReportPrinter() = default;
  // Ends the command's input and waits for it, if Finish did not.
  ~ReportPrinter() override;
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  // Runs the command with /bin/sh -c; false when it cannot be started.
  bool Start(const std::string& command);
  // False when the command no longer reads its input.
  bool Emit(std::string_view line) override;
  // Ends the input and waits for the command; true only when it exited with
  // status 0.
  bool Finish();

 private:
  int input_ = -1;
  pid_t pid_ = -1;
  // A command that stops reading must give a write error, not end the program.
  struct sigaction oldPipeAction_ {};
  bool pipeIgnored_ = false;
};

}  // namespace qb
