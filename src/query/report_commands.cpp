#include "query/report_commands.h"

#include <string>
#include <vector>

#include "command/catalog_dialogs.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "platform/cleanup.h"
#include "platform/file.h"
#include "platform/short_names.h"
#include "query/report_fill.h"
#include "query/report_page.h"
#include "query/report_printer.h"
#include "query/report_run.h"
#include "query/report_screen.h"
#include "ui/line_editor.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

namespace {

void DeviceError(Session& session) {
  ShowFailureNotice(session, " Device error -- unable to complete report.");
}

void ToScreen(Session& session, const ReportPageSource& source) {
  Console& console = session.console;
  ReportScreen device(console.screen(), session.settings.colors.menuPair);
  // Stopped first, so that the clear also takes the clock's last digits.
  console.SwitchClock(false);
  device.NewPage();
  std::vector<std::string> lines;
  for (std::int64_t page = 1; page <= source.shape.pages; ++page) {
    if (Status r = FormatReportPage(source, page, lines); !r.ok()) {
      console.SwitchClock(true);
      FailCommand(session, r.error().message);
      return;
    }
    for (const std::string& line : lines) device.Emit(line);
    if (GETKEY(console).ch == 27) break;
    device.NewPage();
    console.FlushKeyboard();
  }
  console.SwitchClock(true);
}

void ToFile(Session& session, const ReportPageSource& source) {
  const std::string path = session.programDir + std::string(kReportFileName);
  // The report file replaces itself only: never, through a link or as
  // another name of one file, a catalog or the settings.
  if (const std::string own = session.ownFiles.OtherOwnFileAt(path, kReportFileName);
      !own.empty()) {
    session.messageLine = "Will not write over QuillBox's own file " + own + ".";
    return;
  }
  // Nothing is made under the report file's name before the report is
  // whole, so a failure leaves nothing there to remove.
  ReportFile file;
  if (file.Create(path) != 0) {
    session.messageLine = "Unable to create report file -- disk full?";
    return;
  }
  const Result<ReportEnd> emitted = EmitReportPages(source, file);
  if (!emitted) {
    file.Close();
    FailCommand(session, emitted.error().message);
    return;
  }
  if (*emitted == ReportEnd::kDeviceFailed) {
    file.Close();
    DeviceError(session);
    return;
  }
  if (!file.Close()) {
    DeviceError(session);
    return;
  }
  session.messageLine = "Print file " + path + " (" + std::to_string(source.shape.pages) +
                        " page(s) long) created O.K.";
}

// Looked at while the print command does not take the report: Esc gives the
// printing up; the clock goes on meanwhile.
bool EscPressed(Console& console) {
  console.DrawClock();
  for (Key key = console.PollKey(); !key.none(); key = console.PollKey()) {
    if (key == kKeyEsc) return true;
  }
  return false;
}

// The print command's own words as the message box can show them: code page
// 437 ("?" where that lacks a character), control characters as blanks, and
// no more than the box holds.
std::string PrinterErrorText(std::string_view line) {
  std::string text;
  if (const auto converted = HostNameToCp437(line)) {
    text = *converted;
  } else {
    // Not UTF-8 throughout: each run of other bytes stands for one character.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) < 0x80) {
        text += line[i];
      } else if (i == 0 || static_cast<unsigned char>(line[i - 1]) < 0x80) {
        text += '?';
      }
    }
  }
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return std::string(FitStandardMessageBox(WithoutTrailingBlanks(text.substr(first))));
}

void ToPrinter(Session& session, const ReportPageSource& source) {
  Console& console = session.console;
  StandardMessageBox(
      console.screen(), session.settings.colors.dialogPair,
      "Printing " + std::to_string(source.shape.pages) + " pages.   Please stand by.");
  console.Present();
  ReportPrinter printer([&console] { return EscPressed(console); }, session.printerStallLimit);
  if (!printer.Start(session.printerCommand)) {
    DeviceError(session);
    return;
  }
  const Result<ReportEnd> outcome = EmitReportPages(source, printer);
  const bool finished = printer.Finish();
  if (!outcome) {
    FailCommand(session, outcome.error().message);
  } else if (*outcome == ReportEnd::kDeviceFailed || !finished) {
    DeviceError(session);
    // Why, in the command's own words, on the main screen that follows.
    session.messageLine = PrinterErrorText(printer.errorLine());
  }
}

}  // namespace

void RunReport(Session& session, ReportDestination destination) {
  Console& console = session.console;
  const ColorScheme& colors = session.settings.colors;
  const std::string catalogName = WithoutTrailingBlanks(session.settings.catalogName);

  if (session.catalog.totalFiles() <= 0) {
    ShowFailureNotice(session, " Databse " + catalogName + " has no filenames.");
    return;
  }
  const ReportShape shape =
      ShapeReport(session.settings.reportType, session.settings.bodyLinesPerPage, destination,
                  session.catalog.totalFiles(), session.catalog.usedCount());

  // Refused before anything is shown, so a refused report produces nothing at all.
  ReportTable table;
  if (std::string refused = AllocateReportTable(shape, table); !refused.empty()) {
    FailCommand(session, refused);
    return;
  }

  if (shape.sortRows > kQuietSortLimit) {
    StandardMessageBox(console.screen(), colors.dialogPair,
                       "Sorting " + std::to_string(shape.sortRows) + " names.  Please stand by.");
    console.Present();
  }
  const Status filled = FillReportTable(session.catalog, shape, table);
  // Erases the sorting notice, whether or not it was shown.
  PaintBackground(session, 15, 37, 21, 79);
  if (CommandFailed(session, filled)) return;

  const ReportPageSource source{shape,           table,
                                session.catalog, catalogName,
                                ReportToday(),   destination != ReportDestination::kScreen};
  switch (destination) {
    case ReportDestination::kPrinter: ToPrinter(session, source); break;
    case ReportDestination::kScreen: ToScreen(session, source); break;
    case ReportDestination::kFile: ToFile(session, source); break;
  }
}

void ReportToPrint(Session& session) { RunReport(session, ReportDestination::kPrinter); }
void ReportToScreen(Session& session) { RunReport(session, ReportDestination::kScreen); }
void ReportToFile(Session& session) { RunReport(session, ReportDestination::kFile); }

}  // namespace qb
