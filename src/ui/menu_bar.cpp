/*
 * Paints row 1 with every title and highlights the current one. Down, Return or a title's hot key
 * opens its pull-down. An open pull-down first saves the screen cells it will cover, then draws a
 * framed window and hands the keys to PullDown. Every way out puts those cells back. Left or Right
 * inside a pull-down reopens on the neighbouring title without going back to the bar.
 */
#include "ui/menu_bar.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/positions.h"
#include "ui/item_list.h"
#include "ui/window.h"

namespace qb {

namespace {

void DrawTitle(Screen& screen, const MenuTable& table, int menu, char marker,
               const MenuColors& colors, int mode) {
  Locate(screen, 1, MenuTitleColumn(table, menu));
  DrawHotKeyLabel(screen, table.title(menu), colors, marker, mode);
}

}  // namespace

MenuChoice MenuBar(Console& console, const MenuTable& table, char marker,
                   const MenuColors& colors) {
  Screen& screen = console.screen();
  const int n = table.menuCount();
  std::vector<std::optional<char>> hotKeys;
  for (const std::string& title : table.menuTitles) hotKeys.push_back(HotKeyOf(title, marker));

  HideCursor(screen);
  TextColor(screen, colors.normal.foreground, colors.normal.background);
  Locate(screen, 1, 1);
  Print(screen, std::string(kScreenColumns, ' '));
  for (int m = 1; m <= n; ++m) DrawTitle(screen, table, m, marker, colors, kLabelNormal);
  // Starts on the first title, matching current and previous below.
  DrawTitle(screen, table, 1, marker, colors, kLabelSelected);
  WriteText(screen, "QuillBox 7.00", 1, 68, colors.hotKey.attribute(), 0, 1);

  int current = 1;
  int previous = 1;
  // previous remembers the last highlighted title, so each key redraws only two titles.
  auto showCurrent = [&] {
    DrawTitle(screen, table, previous, marker, colors, kLabelNormal);
    DrawTitle(screen, table, current, marker, colors, kLabelSelected);
    previous = current;
  };
  auto leftOf = [n](int m) { return m == 1 ? n : m - 1; };
  auto rightOf = [n](int m) { return m == n ? 1 : m + 1; };

  for (;;) {
    const Key key = MenuKey(console.WaitKey());
    bool open = false;
    if (key.extended()) {
      switch (key.scan) {
        case scan::kLeft: current = leftOf(current); break;
        case scan::kRight: current = rightOf(current); break;
        case scan::kHome: current = 1; break;
        case scan::kEnd: current = n; break;
        case scan::kDown: open = true; break;
        default: break;
      }
    } else if (key.ch == 13) {
      open = true;
    } else if (key.ch == 27) {
      return MenuChoice{};
    } else {
      // Hot keys and the typed key are both upper-cased, so a letter opens its title in either
      // case; an unmatched key leaves the highlight where it is.
      for (int m = 1; m <= n; ++m) {
        if (hotKeys[IndexOf(m)] == static_cast<char>(key.ch)) {
          current = m;
          open = true;
          break;
        }
      }
    }
    showCurrent();
    if (!open) continue;

    // Left and Right inside a pull-down move straight to the neighbour's.
    for (;;) {
      const PullDownLayout p = PullDownLayoutOf(table, current);
      // The saved area reaches one row above and two rows below the window, one column left and
      // three columns right, a margin larger on the lower-right side where the shadow is asked
      // for.
      const Rect saved{2, p.left, p.bottom + 1, p.right + 3};
      CellBuffer cells;
      GETSCRN(screen, cells, saved.top, saved.left, saved.bottom, saved.right, 0, 1);
      WINDMAN(screen, 3, p.left + 1, p.bottom - 1, p.right, kBorderStandard, colors.normal,
              kShadowLowerRight, colors.hotKey.foreground, "", 0, 0);
      const int result =
          PullDown(console, table.items(current), p.left + 2, p.right - 2, 3, marker, colors);
      if (result >= 1 && result <= table.itemCount(current)) {
        PUTSCRN(screen, cells, saved.top, saved.left, saved.bottom, saved.right, 0, 1);
        return MenuChoice{current, result};
      }
      // Esc, and a 0 from a failed position check, both leave the bar with an empty choice.
      const bool leave = result != kPullDownLeft && result != kPullDownRight;
      if (result == kPullDownLeft) current = leftOf(current);
      if (result == kPullDownRight) current = rightOf(current);
      // The highlight moves before the old cells go back; the loop then opens the neighbour's
      // pull-down.
      showCurrent();
      PUTSCRN(screen, cells, saved.top, saved.left, saved.bottom, saved.right, 0, 1);
      if (leave) return MenuChoice{};
    }
  }
}

}  // namespace qb
