#include "app/status_window.h"

#include <string>

#include "platform/text.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr int kLeft = 51;
constexpr std::size_t kInnerWidth = 76 - kLeft + 1;
// "ZIP: On" stands here on the last row; a blank column keeps the report
// type's cell apart from it.
constexpr int kZipColumn = 68;
constexpr std::size_t kReportTypeCell = kZipColumn - 1 - kLeft;

// A number as the status lines show it: a blank (or the minus sign) before
// it and one blank after.
std::string Figure(long long n) { return NumberText(n) + " "; }

}  // namespace

void DrawStatusWindow(Session& session) {
  Screen& screen = session.console.screen();
  const Settings& s = session.settings;
  const ColorPair data = s.colors.dataPair;
  const int freePercent = session.catalog.FreePercent();
  WINDMAN(screen, 4, 51, 11, 76, kBorderStandard, data, kShadowLowerRight, data.foreground,
          "Configuration Data");
  TextColor(screen, data.foreground, data.background);
  // Each text is cut to its cell, so no name or number, however long, can
  // draw over the frame or the cell beside it.
  auto line = [&](int row, const std::string& text, std::size_t cell = kInnerWidth) {
    Locate(screen, row, kLeft);
    Print(screen, text.substr(0, cell));
  };
  line(4, " Database: " + s.catalogName);
  line(5, " Max. # Disks:" + Figure(session.catalog.capacity()));
  line(6, " Used # Disks:" + Figure(session.catalog.usedCount()));
  line(7, " % Free Space:" + Figure(freePercent));
  line(8, " Database size:" + Figure(session.catalog.sizeK()) + "K");
  line(9, " Read from disk: " + s.dataDrivePath.substr(0, 2));
  line(10, " # Printlines/Page:" + Figure(s.printLinesPerPage));
  line(11, " Report Type:" + Figure(s.reportType), kReportTypeCell);
  Locate(screen, 11, kZipColumn);
  Print(screen, s.zipFilenames != 0 ? "ZIP: On" : "ZIP: Off");
}

}  // namespace qb
