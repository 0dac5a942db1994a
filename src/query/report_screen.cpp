#include "query/report_screen.h"

namespace qb {

void ReportScreen::NewPage() {
  TextColor(screen_, colors_.foreground, colors_.background);
  ClearScreen(screen_);
  row_ = 1;
}

bool ReportScreen::Emit(std::string_view line) {
  // A longer line (only a long comment) is cut at the screen edge, so that
  // it cannot wrap over the lines below it.
  WriteText(screen_, line.substr(0, kScreenColumns), row_++, 1, colors_.attribute());
  return true;
}

}  // namespace qb
