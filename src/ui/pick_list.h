// The scrolling, multi-column selection list of disks, files and catalogs.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "ui/color_scheme.h"
#include "ui/report_table.h"
#include "ui/window.h"

namespace qb {

// Modes: choose one item and put the screen back; choose one item and leave
// the window; mark any number of items with Space (any mode of 0 or more).
inline constexpr int kPickRestore = -2;
inline constexpr int kPickSingle = -1;
inline constexpr int kPickMarks = 0;

// Marks: marks[k - 1] is -1 when item k is marked, else 0.
using PickMarks = std::vector<int>;

// Where a pick list stands and how it looks.
struct PickFrame {
  // The item rectangle; the window is drawn one column further out on the
  // left and two on the right.
  Rect items;
  ColorPair normal;
  ColorPair highlight;
  int borderStyle = kBorderStandard;
  int shadow = kNoShadow;
  std::string_view title;
};

// The frame of the lists of data (disks, files, catalogs): the data
// colours, the standard border, a shadow below and to the right.
inline PickFrame DataListFrame(const ColorScheme& colors, Rect items, std::string_view title,
                               int shadow = kShadowLowerRight) {
  return {items, colors.dataPair, colors.dataHighlightPair, kBorderStandard, shadow, title};
}

// Shows items in the frame's item rectangle, in columns read top to bottom,
// with the cursor on item selection. Returns 0 for Esc; in single mode the
// chosen item (also stored in selection); in marking mode the number of
// marked items. Shows nothing and returns 0 unless there is an item, left >=
// 1, right <= 80, 1 <= top <= bottom <= 24. Shorter items are padded with
// blanks in place to the longest one.
int PickList(Console& console, int mode, int& selection, std::span<std::string> items,
             const PickFrame& frame, PickMarks& marks);

// The same list over the first 24 characters of report table rows.
int PickList(Console& console, int mode, int& selection, std::span<const ReportRow> rows,
             const PickFrame& frame, PickMarks& marks);

}  // namespace qb
