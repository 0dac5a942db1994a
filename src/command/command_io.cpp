/*
 * Wrappers that hand the session's console and colour scheme to the dialog, message-box and fill
 * routines, so commands need to pass only a Session.
 */
#include "command/command_io.h"

#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

Answer Ask(Session& session, std::string_view prompt, std::string_view fieldTemplate,
           std::string_view initial, std::size_t scrollLength) {
  const ColorScheme& colors = session.settings.colors;
  return InputDialog(session.console, colors.dialogPair, colors.dialogHighlightPair, prompt,
                     fieldTemplate, initial, scrollLength);
}

void ShowAtOnce(Session& session, std::string_view text) {
  StandardMessageBox(session.console.screen(), session.settings.colors.dialogPair, text);
  // Presented now, because the command goes on without waiting for a key.
  session.console.Present();
}

void PaintBackground(Session& session, int top, int left, int bottom, int right) {
  // The settings file may hold any number here; the screen takes one byte.
  const int character = session.settings.backgroundChar & 0xFF;
  FillArea(session.console.screen(), top, left, bottom, right, character,
           session.settings.colors.dialogHighlightPair);
}

}  // namespace qb
