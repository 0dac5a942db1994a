/*
 * Runs the pick list. The two PickList forms check the item rectangle, turn their items into
 * strings of one width and hand them to RunPickList, which clears the marks, saves the screen
 * cells under the window and its shadow, and lets a PickView run the keyboard loop. PickView
 * treats the items as list columns of rows_ items read top to bottom, and shows visible_ of those
 * columns starting at list column first_. It tracks the cursor as a visible column and a screen
 * row, and ItemAt turns that back into an item number. Each accepted key erases the cursor cell,
 * moves or acts, then redraws the cursor, and each cell drawing reads the marks vector shared with
 * the caller.
 */
#include "ui/pick_list.h"

#include <algorithm>

#include "platform/text.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr char kMarkLeft = '\x11';   // ◄
constexpr char kMarkRight = '\x10';  // ►

// The keys that look for an item by its first character.
bool IsLetterOrDigit(std::uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool PlaceFits(std::size_t count, const Rect& r) {
  // top <= bottom as well: a list without rows has no layout.
  return count >= 1 && r.left >= 1 && r.right <= kScreenColumns && r.top >= 1 && r.bottom <= 24 &&
         r.top <= r.bottom;
}

// Draws and drives one pick list over items already padded to width_ characters. It holds
// references to the console, items and marks, so these must outlive Run, and its layout is fixed
// from the frame at construction.
class PickView {
 public:
  PickView(Console& console, std::span<const std::string> items, int width, const PickFrame& f,
           PickMarks& marks)
      : console_(console),
        screen_(console.screen()),
        items_(items),
        count_(static_cast<int>(items.size())),
        width_(width),
        f_(f),
        marks_(marks),
        normal_(f.normal.attribute()),
        highlight_(f.highlight.attribute()) {
    // Each cell is width_ + 2 columns, the item between two blank or marker columns, and the
    // window's inside runs from left - 1 to right + 2, so right - left + 4 columns hold visible_
    // list columns. Example: rows 5 to 14, columns 3 to 40, width 10 give rows_ 10 and visible_ 41
    // / 12 = 3, and 25 items make total_ 3.
    rows_ = f.items.bottom - f.items.top + 1;
    visible_ = std::max((f.items.right - f.items.left + 4) / (width_ + 2), 1);
    total_ = (count_ + rows_ - 1) / rows_;
  }

  // Opens with the selection's list column as the first one shown, so the cursor starts in visible
  // column 1; selection must lie in 1 to count_, which RunPickList ensures.
  int Run(int mode, int& selection) {
    const bool marking = mode >= 0;
    first_ = (selection - 1) / rows_ + 1;
    column_ = 1;
    row_ = f_.items.top + (selection - 1) % rows_;
    DrawWindow(screen_, Rect{f_.items.top, f_.items.left - 1, f_.items.bottom, f_.items.right + 2},
               f_.borderStyle, f_.normal, f_.shadow, f_.normal.foreground, f_.title, 0, 0);
    DrawView();
    DrawCell(row_, column_, true);

    for (;;) {
      const Key key = console_.WaitKey();
      // An unknown key, including a letter or digit no item starts with, only warns and leaves the
      // cursor drawn.
      if (!Known(key)) {
        console_.Warn();
        continue;
      }
      DrawCell(row_, column_, false);
      bool done = false;
      int result = 0;
      if (key.extended()) {
        Move(key.scan);
      } else if (IsLetterOrDigit(key.ch)) {
        GoTo(NextStartingWith(static_cast<char>(key.ch)));
      } else if (key.ch == ' ' && marking) {
        // Space flips the mark between 0 and -1, redraws the cell without the cursor so the new
        // state shows, then steps down as the Down key does.
        int& mark = marks_[static_cast<std::size_t>(CursorItem() - 1)];
        mark = mark ? 0 : -1;
        DrawCell(row_, column_, false);
        Move(scan::kDown);
      } else if (key.ch == 13 || key.ch == ' ') {
        done = true;
        if (marking) {
          result = static_cast<int>(std::count(marks_.begin(), marks_.end(), -1));
        } else {
          result = CursorItem();
          selection = result;
        }
      } else {  // Esc
        done = true;
      }
      // A place below the last item moves the cursor up to it.
      if (CursorItem() > count_) row_ = f_.items.top + (count_ - 1) % rows_;
      DrawCell(row_, column_, true);
      if (done) return result;
    }
  }

 private:
  static bool KnownKey(Key key) {
    if (key.extended()) {
      switch (key.scan) {
        case scan::kUp:
        case scan::kDown:
        case scan::kLeft:
        case scan::kRight:
        case scan::kHome:
        case scan::kEnd:
        case scan::kPgUp:
        case scan::kPgDn:
        case scan::kCtrlHome:
        case scan::kCtrlEnd: return true;
        default: return false;
      }
    }
    return key.ch == 13 || key.ch == 27 || key.ch == ' ';
  }

  // A letter or digit is known when an item starts with it.
  bool Known(Key key) const {
    if (!key.extended() && IsLetterOrDigit(key.ch)) {
      return NextStartingWith(static_cast<char>(key.ch)) != 0;
    }
    return KnownKey(key);
  }

  // The first item after the cursor, going round past the last, whose
  // first character other than a blank is c in either case; 0 when none is.
  int NextStartingWith(char c) const {
    const char wanted = UpperCased(c);
    const int from = std::min(CursorItem(), count_);
    for (int step = 1; step <= count_; ++step) {
      // The search starts one past from and wraps, so its last step reaches from itself and a
      // letter only the cursor's item starts with keeps the cursor there. Example: 5 items, from
      // 4: items 5, 1, 2, 3, 4 are tried.
      const int item = (from - 1 + step) % count_ + 1;
      const std::string& text = items_[static_cast<std::size_t>(item - 1)];
      const std::size_t first = text.find_first_not_of(' ');
      if (first != std::string::npos && UpperCased(text[first]) == wanted) return item;
    }
    return 0;
  }

  // Puts the cursor on item, scrolling the view as little as shows it.
  void GoTo(int item) {
    const int listColumn = (item - 1) / rows_ + 1;
    // first_ stays when the item's list column is already in view; otherwise the view moves just
    // far enough. Example: first_ 1, visible_ 3, list column 5: the range is 3 to 5, so first_
    // becomes 3 and the cursor lands in visible column 3.
    const int first = std::clamp(first_, std::max(listColumn - visible_ + 1, 1), listColumn);
    if (first != first_) {
      first_ = first;
      DrawView();
    }
    column_ = listColumn - first_ + 1;
    row_ = f_.items.top + (item - 1) % rows_;
  }

  int ItemAt(int row, int column) const {
    // Example: first_ 2, column 1, rows_ 10, row three below top: (2 + 1 - 2) * 10 + 3 + 1 = 14.
    // Cells past the last item give numbers above count_.
    return (first_ + column - 2) * rows_ + (row - f_.items.top) + 1;
  }
  int CursorItem() const { return ItemAt(row_, column_); }
  // True while list columns lie to the right of the view.
  bool ViewEndsBeforeList() const { return first_ + visible_ - 1 < total_; }

  void Move(std::uint8_t scanCode) {
    switch (scanCode) {
      // Up wraps to the bottom row even in a short last column; Run then moves the cursor back up
      // to the last item.
      case scan::kUp: row_ = row_ == f_.items.top ? f_.items.bottom : row_ - 1; break;
      case scan::kDown:
        // Down wraps to the column's top at the bottom row or at the last item.
        row_ = (row_ == f_.items.bottom || CursorItem() == count_) ? f_.items.top : row_ + 1;
        break;
      case scan::kRight:
        // Right moves the cursor while the next list column exists and is in view, scrolls by one
        // column at the view's right edge, and does nothing at the list's end.
        if (column_ < visible_) {
          if (first_ + column_ <= total_) ++column_;
        } else if (ViewEndsBeforeList()) {
          ++first_;
        }
        DrawView();
        break;
      case scan::kLeft:
        if (column_ > 1) {
          --column_;
        } else if (first_ > 1) {
          --first_;
        }
        DrawView();
        break;
      case scan::kHome:
        row_ = f_.items.top;
        column_ = 1;
        break;
      case scan::kEnd:
        // The rightmost visible column that holds items.
        row_ = f_.items.bottom;
        column_ = std::clamp(total_ - first_ + 1, 1, visible_);
        break;
      case scan::kPgUp:
        first_ = std::max(first_ - visible_, 1);
        row_ = f_.items.top;
        column_ = 1;
        DrawView();
        break;
      case scan::kPgDn:
        if (ViewEndsBeforeList()) {
          // The view's last column moves a view's width on, but not past total_. Example: visible_
          // 3, total_ 7: first_ 1 becomes min(6, 7) - 3 + 1 = 4, showing 4 to 6; a second PgDn
          // gives min(9, 7) - 2 = 5, showing 5 to 7.
          first_ = std::min(first_ + 2 * visible_ - 1, total_) - visible_ + 1;
          row_ = f_.items.top;
          column_ = 1;
          DrawView();
        }
        break;
      case scan::kCtrlHome: GoTo(1); break;
      case scan::kCtrlEnd: GoTo(count_); break;
      default: break;
    }
  }

  void DrawView() {
    for (int c = 1; c <= visible_; ++c) {
      for (int r = f_.items.top; r <= f_.items.bottom; ++r) DrawCell(r, c, false);
    }
  }

  void DrawCell(int row, int column, bool cursor) {
    const int item = ItemAt(row, column);
    std::string text;
    int attribute = cursor ? highlight_ : normal_;
    // Cells past the last item are blanked in the normal attribute, even under the cursor.
    if (item > count_) {
      text.assign(static_cast<std::size_t>(width_ + 2), ' ');
      attribute = normal_;
    } else if (marks_[static_cast<std::size_t>(item - 1)]) {
      text = kMarkLeft + items_[static_cast<std::size_t>(item - 1)] + kMarkRight;
      attribute = highlight_;
    } else {
      text = ' ' + items_[static_cast<std::size_t>(item - 1)] + ' ';
    }
    // Each list column's cell starts width_ + 2 columns after the one before, the first at left -
    // 1.
    const int start = (f_.items.left - 1) + (column - 1) * (width_ + 2);
    // An item wider than the window stays inside it.
    const int room = f_.items.right + 2 - start + 1;
    if (room <= 0) return;
    if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
    WriteText(screen_, text, row, start, attribute, 0, 1);
  }

  Console& console_;
  Screen& screen_;
  std::span<const std::string> items_;
  const int count_;
  const int width_;
  const PickFrame f_;
  PickMarks& marks_;
  // Screen attributes of the two colour pairs, worked out once.
  const int normal_;
  const int highlight_;
  // Rows per list column, list columns shown at once, list columns in all, and the first list
  // column shown; column_ counts from 1 within the view and row_ is a screen row.
  int rows_ = 1;
  int visible_ = 1;
  int total_ = 1;
  int first_ = 1;
  int column_ = 1;
  int row_ = 1;
};

int RunPickList(Console& console, int mode, int& selection, std::span<const std::string> items,
                int width, const PickFrame& f, PickMarks& marks) {
  Screen& screen = console.screen();
  const int count = static_cast<int>(items.size());
  // Marks are cleared for every item on each call, so none from an earlier list remain.
  marks.assign(items.size(), 0);
  // Initial selections outside the list start on the nearest item.
  int start = std::clamp(selection, 1, count);

  // The window's frame and lower-right shadow, from one row above to two below the items and two
  // columns left to five right, clipped to the screen; saved in every mode but put back only in
  // kPickRestore.
  const Rect saved{std::max(f.items.top - 1, 1), std::max(f.items.left - 2, 1),
                   std::min(f.items.bottom + 2, kScreenRows),
                   std::min(f.items.right + 5, kScreenColumns)};
  CellBuffer cells;
  SaveCells(screen, cells, saved, 0, 1);
  const int result = PickView(console, items, width, f, marks).Run(mode, start);
  // Esc returns 0 and leaves selection as it was; marking mode never changes it.
  if (result != 0 && mode < 0) selection = start;
  if (mode == kPickRestore) RestoreCells(screen, cells, saved, 0, 1);
  return result;
}

}  // namespace

int PickList(Console& console, int mode, int& selection, std::span<std::string> items,
             const PickFrame& frame, PickMarks& marks) {
  if (!PlaceFits(items.size(), frame.items)) return 0;
  std::size_t width = 0;
  for (const std::string& item : items) width = std::max(width, item.size());
  // The padding is written into the caller's strings, so they stay padded after the call.
  for (std::string& item : items) item.resize(width, ' ');
  return RunPickList(console, mode, selection, items, static_cast<int>(width), frame, marks);
}

int PickList(Console& console, int mode, int& selection, std::span<const ReportRow> rows,
             const PickFrame& frame, PickMarks& marks) {
  if (!PlaceFits(rows.size(), frame.items)) return 0;
  std::vector<std::string> cells;
  cells.reserve(rows.size());
  // The list shows copies of each row's 24-byte cell, item k being row k; the rows themselves are
  // not changed.
  for (const ReportRow& row : rows) cells.emplace_back(ReportCell(row));
  return RunPickList(console, mode, selection, cells, static_cast<int>(kReportCellSize), frame,
                     marks);
}

}  // namespace qb
