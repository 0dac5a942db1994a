// report: the bytes of Report to File, to standard output or a file.
#include <string>

#include "command/settings.h"
#include "query/report_fill.h"
#include "query/report_run.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// Report lines as the report file holds them, into the output.
class StreamReport : public ReportDevice {
 public:
  // Holds a reference to output, so the OutputFile must outlive the device.
  explicit StreamReport(OutputFile& output) : output_(output) {}
  // Returns whether the write succeeded. On failure it keeps the errno code so that ShellReport
  // can report it after EmitReportPages ends with kDeviceFailed.
  bool Emit(std::string_view line) override {
    Status written = output_.Write(PlainTextLine(line));
    if (!written.ok()) error_ = written.error().code;
    return written.ok();
  }
  int error() const { return error_; }

 private:
  OutputFile& output_;
  int error_ = 0;
};

}  // namespace

int ShellReport(ShellSession& shell, const ShellOptions& options) {
  if (!options.operands.empty()) {
    ShellProblem("report", "unexpected argument '" + options.operands[0] + "'");
    return kShellError;
  }
  const Settings& settings = shell.session().settings;
  // Starts from the saved setting, which --type replaces only when it is a number in range.
  int type = settings.reportType;
  if (options.Has("--type") &&
      !ParseBoundedNumber(options.Value("--type"), 1, kLastReportType, type)) {
    ShellProblem("report", "--type wants a number from 1 to 5");
    return kShellError;
  }
  // The page length as the Configuration menu has it; the body is 7 lines shorter.
  int pageLines = settings.bodyLinesPerPage + kPageFrameLines;
  if (options.Has("--lines") &&
      !ParseBoundedNumber(options.Value("--lines"), kShortestPage, kLongestPage, pageLines)) {
    ShellProblem("report", "--lines wants a page length from 8 to 999");
    return kShellError;
  }
  // Value is empty when --output is absent, which makes OpenOutput use standard output. The output
  // is checked before the catalog is opened.
  const std::string path = options.Value("--output");
  Result<OutputFile> output = OpenOutput(shell.session(), path);
  if (!output.ok()) {
    ShellProblem("report", output.error().message);
    return kShellError;
  }
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("report", opened.error().message);
    return kShellError;
  }
  Catalog& catalog = shell.catalog();
  // A catalog with no files is reported as a partial result (kShellSome), not as an error.
  if (catalog.totalFiles() <= 0) {
    ShellProblem("report", "Databse " + shell.catalogName() + " has no filenames.");
    return kShellSome;
  }
  const ReportShape shape = ShapeReport(type, pageLines - kPageFrameLines, ReportDestination::kFile,
                                        catalog.totalFiles(), catalog.usedCount());
  ReportTable table;
  // A non-empty string is the reason the table could not be allocated for this shape.
  if (std::string refused = AllocateReportTable(shape, table); !refused.empty()) {
    ShellProblem("report", refused);
    return kShellError;
  }
  if (Status r = FillReportTable(catalog, shape, table); !r.ok()) {
    ShellProblem("report", MessageLine(r.error().message));
    return kShellError;
  }
  const ReportPageSource source{shape, table, catalog, shell.catalogName(), ReportToday(), true};
  StreamReport device(*output);
  const Result<ReportEnd> end = EmitReportPages(source, device);
  if (!end) {
    ShellProblem("report", MessageLine(end.error().message));
    return kShellError;
  }
  // A device failure reports the code StreamReport kept. Otherwise Finish gives the final status,
  // and an empty path is named "standard output".
  Status finished = *end == ReportEnd::kDeviceFailed ? Fail(device.error()) : output->Finish();
  if (!finished.ok()) {
    ShellProblem("report", OutputWriteProblem(path, finished.error().code));
    return kShellError;
  }
  return kShellOk;
}

}  // namespace qb
