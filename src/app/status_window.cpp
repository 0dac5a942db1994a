#include "app/status_window.h"

#include <string>

#include "ui/window.h"

namespace qb {

namespace {

// A number as the status lines show it: a blank (or the minus sign) before
// it and one blank after.
std::string Figure(long long n) {
  return (n < 0 ? "-" + std::to_string(-n) : " " + std::to_string(n)) + " ";
}

}  // namespace

void DrawStatusWindow(Session& session) {
  Screen& screen = session.console.screen();
  const Settings& s = session.settings;
  const ColorPair data = s.colors.dataPair;
  const int freePercent = session.catalog.FreePercent();
  WINDMAN(screen, 4, 51, 11, 76, kBorderStandard, data, kShadowLowerRight, data.foreground,
          "Configuration Data");
  TextColor(screen, data.foreground, data.background);
  auto line = [&](int row, const std::string& text) {
    Locate(screen, row, 51);
    Print(screen, text);
  };
  line(4, " Database: " + s.catalogName);
  line(5, " Max. # Disks:" + Figure(session.catalog.capacity()));
  line(6, " Used # Disks:" + Figure(session.catalog.usedCount()));
  line(7, " % Free Space:" + Figure(freePercent));
  line(8, " Database size:" + Figure(session.catalog.sizeK()) + "K");
  line(9, " Read from disk: " + s.dataDrivePath.substr(0, 2));
  line(10, " # Printlines/Page:" + Figure(s.printLinesPerPage));
  line(11, " Report Type:" + Figure(s.reportType));
  Locate(screen, 11, 68);
  Print(screen, s.zipFilenames != 0 ? "ZIP: On" : "ZIP: Off");
}

}  // namespace qb
