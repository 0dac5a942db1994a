// The screen as a report device: each line on the next row from row 1, in
// the menu colours, with no line end and no scrolling. Empty cells keep
// their code 0, which the screen shows as blanks.
#pragma once

#include <string_view>

#include "platform/screen.h"
#include "query/report_device.h"
#include "ui/color_scheme.h"

namespace qb {

class ReportScreen : public ReportDevice {
 public:
  ReportScreen(Screen& screen, ColorPair colors) : screen_(screen), colors_(colors) {}
  // Clears the screen in the report's colours; the next line goes to row 1.
  void NewPage();
  bool Emit(std::string_view line) override;

 private:
  Screen& screen_;
  ColorPair colors_;
  int row_ = 1;
};

}  // namespace qb
