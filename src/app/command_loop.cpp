/*
 * Paints the main screen and runs the menu loop: each turn catches the catalog up, repaints, shows
 * any pending message once, reads a menu choice and runs the command it names. A message left by a
 * command appears in a box on the next turn and is then cleared. Exit is tested before the command
 * lookup because its table entry has no command.
 */
#include "app/command_loop.h"

#include "app/commands.h"
#include "app/status_window.h"
#include "command/shelf.h"
#include "ui/menu_bar.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

void PaintMainScreen(Session& session) {
  Screen& screen = session.console.screen();
  const ColorScheme& colors = session.settings.colors;
  TextColor(screen, colors.menuPair.foreground, colors.menuPair.background);
  ClearScreen(screen);
  FillArea(screen, 1, 1, kScreenRows, kScreenColumns, session.settings.backgroundChar,
           colors.dialogHighlightPair);
  DrawStatusWindow(session);
}

void ShowExitScreen(Session& session) {
  Screen& screen = session.console.screen();
  const ColorScheme& colors = session.settings.colors;
  ClearScreen(screen);
  // The clock is switched off before the farewell screen is drawn.
  session.console.SwitchClock(false);
  FillArea(screen, 1, 1, kScreenRows, kScreenColumns, session.settings.backgroundChar,
           colors.menuPair);
  WINDMAN(screen, 5, 10, 20, 72, kBorderStandard, colors.dataPair, kShadowLowerRight,
          colors.menuPair.foreground, " QuillBox Ver. 7.00 ");
  WriteText(screen, "Thank you for using QuillBox.", 5, 14, colors.dataPair.attribute());
  Locate(screen, 22, 1);
  TextColor(screen, 7, 0);
  session.console.Present();
}

int CommandLoop(Session& session) {
  Console& console = session.console;
  for (;;) {
    // Another program may have changed the catalog since the last command.
    session.catalog.CatchUp();
    PaintMainScreen(session);
    const ColorScheme& colors = session.settings.colors;
    // Taken before the message is cleared, so the erase after the menu covers the box that was
    // shown.
    const int boxTop = StandardMessageBoxTop(session.messageLine);
    if (!session.messageLine.empty()) {
      StandardMessageBox(console.screen(), colors.dialogPair, session.messageLine);
    }
    session.messageLine.clear();
    session.silentReread = false;
    // Keys typed during the last command or the repaint are dropped before the menu reads input.
    console.FlushKeyboard();
    const MenuChoice choice =
        MenuBar(console, MainMenuTable(), kHotKeyMarker,
                MenuColors{colors.menuPair, colors.menuHotKeyPair, colors.menuHotKeyPair});
    // Once a choice is made, the message box area with its shadow is repainted in the background
    // pattern.
    const Rect box = Footprint(boxTop + 1, kMessageBoxLeft, kMessageBoxBottom - 1, kMessageBoxRight,
                               kShadowLowerRight);
    FillArea(console.screen(), box.top, box.left, box.bottom, box.right,
             session.settings.backgroundChar, colors.dialogHighlightPair);
    if (choice.menu == kActionMenu && choice.item == kExitItem) {
      ShowExitScreen(session);
      return 0;
    }
    // A choice that names no command only leads to a repaint; the shelf and the DOS services are
    // told the command ended only after one ran.
    if (Command command = CommandFor(choice.menu, choice.item)) {
      command(session);
      EndShelfUse(session);
      session.dos.EndCommand();
    }
  }
}

}  // namespace qb
