/*
 * ItemList draws a vertical list of hot-key labels and runs its key loop. PullDown and ItemChooser
 * check the position, then run it under different rules. A pull-down starts on item 1 and returns
 * codes for Left, Right and Esc. A chooser starts on the caller's selection, updates it as the
 * highlight moves, and answers Left and Right with a warning. Items are numbered from 1, and their
 * hot keys are worked out once per list, in item order.
 */
#include "ui/item_list.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/positions.h"

namespace qb {

namespace {

bool PlaceFits(int textColumn, int rightColumn, int topRow) {
  return textColumn >= 1 && rightColumn <= kScreenColumns && topRow >= 1 && topRow <= 24;
}

class ItemList {
 public:
  ItemList(Console& console, std::span<const std::string> items, int textColumn, int topRow,
           char marker, const MenuColors& colors)
      : console_(console),
        items_(items),
        textColumn_(textColumn),
        top_(topRow),
        marker_(marker),
        colors_(colors) {
    std::size_t longest = 0;
    for (const std::string& item : items_) {
      hotKeys_.push_back(HotKeyOf(item, marker_));
      longest = std::max(longest, item.size());
    }
    // The label drops its marker, so a bar of longest + 1 cells, started one column left of the
    // text, leaves a blank on each side: "^Open" shows 4 letters on a 6-cell bar.
    barWidth_ = static_cast<int>(longest) + 1;  // display width + 2
  }

  // Runs the list from item start; in_chooser selects the chooser's answers.
  // selection, when given, follows the highlight.
  int Run(int start, bool inChooser, int* selection) {
    Screen& screen = console_.screen();
    HideCursor(screen);
    const int count = static_cast<int>(items_.size());
    for (int i = 1; i <= count; ++i) Draw(i, kLabelNormal);
    int s = start;
    Highlight(s, true);
    // Unhighlights the old item before highlighting the new one, and keeps the caller's selection
    // in step.
    auto moveTo = [&](int to) {
      Highlight(s, false);
      s = to;
      Highlight(s, true);
      if (selection) *selection = s;
    };
    for (;;) {
      const Key typed = console_.WaitKey();
      // Ctrl+Home and Ctrl+End as every list takes them, before MenuKey
      // folds their codes onto others.
      if (typed == Extended(scan::kCtrlHome)) {
        moveTo(1);
        continue;
      }
      if (typed == Extended(scan::kCtrlEnd)) {
        moveTo(count);
        continue;
      }
      const Key key = MenuKey(typed);
      if (key.extended()) {
        switch (key.scan) {
          // Up and Down wrap from one end of the list to the other.
          case scan::kUp: moveTo(s == 1 ? count : s - 1); continue;
          case scan::kDown: moveTo(s == count ? 1 : s + 1); continue;
          case scan::kHome:
          case scan::kPgUp: moveTo(1); continue;
          case scan::kEnd:
          case scan::kPgDn: moveTo(count); continue;
          case scan::kLeft:
            // In a chooser, Left and Right fall through to the warning.
            if (!inChooser) return kPullDownLeft;
            break;
          case scan::kRight:
            if (!inChooser) return kPullDownRight;
            break;
          default: break;
        }
        console_.Warn();
        continue;
      }
      if (key.ch == 13) return s;
      if (key.ch == 27) return inChooser ? 0 : kPullDownEsc;
      if (key.ch >= 32 && key.ch <= 127) {
        // The last item with this hot key wins.
        for (int i = count; i >= 1; --i) {
          if (hotKeys_[IndexOf(i)] == static_cast<char>(key.ch)) {
            moveTo(i);
            return i;
          }
        }
      }
      // Other control keys, characters above 127 and unmatched letters all warn.
      console_.Warn();
    }
  }

 private:
  void Draw(int item, int mode) {
    Locate(console_.screen(), top_ + item - 1, textColumn_);
    DrawHotKeyLabel(console_.screen(), items_[IndexOf(item)], colors_, marker_, mode);
  }

  void Highlight(int item, bool on) {
    Screen& screen = console_.screen();
    const ColorPair bar = on ? colors_.selected : colors_.normal;
    TextColor(screen, bar.foreground, bar.background);
    // The bar starts one column left of the text, under the blank before the label.
    Locate(screen, top_ + item - 1, textColumn_ - 1);
    Print(screen, std::string(static_cast<std::size_t>(barWidth_), ' '));
    Draw(item, on ? kLabelSelected : kLabelNormal);
  }

  Console& console_;
  std::span<const std::string> items_;
  int textColumn_;
  int top_;
  char marker_;
  MenuColors colors_;
  std::vector<std::optional<char>> hotKeys_;
  int barWidth_ = 1;
};

}  // namespace

int PullDown(Console& console, std::span<const std::string> items, int textColumn, int rightColumn,
             int topRow, char marker, const MenuColors& colors) {
  // An empty list has no item to highlight, so it returns 0 like a misplaced one.
  if (items.empty() || !PlaceFits(textColumn, rightColumn, topRow)) return 0;
  return ItemList(console, items, textColumn, topRow, marker, colors).Run(1, false, nullptr);
}

int ItemChooser(Console& console, std::span<const std::string> items, int& selection,
                int textColumn, int rightColumn, int topRow, char marker,
                const MenuColors& colors) {
  const int count = static_cast<int>(items.size());
  if (count < 2 || count > 25 || !PlaceFits(textColumn, rightColumn, topRow)) return 0;
  // A start outside the list would highlight a row that belongs to no item.
  selection = std::clamp(selection, 1, count);
  return ItemList(console, items, textColumn, topRow, marker, colors)
      .Run(selection, true, &selection);
}

}  // namespace qb
