/*
 * Thin wrappers for the diskette commands' prompts and notices, each taking the console and
 * colours from the session so the callers pass only text.
 */
#include "scan/scan_dialogs.h"

#include "ui/input_dialog.h"
#include "ui/message_box.h"

namespace qb {

std::string DataDriveName(const Session& session) {
  return session.settings.dataDrivePath.substr(0, 2);
}

std::string AskUser(Session& session, std::string_view prompt, std::string_view field_template) {
  const ColorScheme& colors = session.settings.colors;
  return InputDialog(session.console, colors.dialogPair, colors.dialogHighlightPair, prompt,
                     field_template);
}

void ShowMessage(Session& session, std::string_view text) {
  StandardMessageBox(session.console.screen(), session.settings.colors.dialogPair, text);
  session.console.Present();
}

void SetMessageNow(Session& session, std::string text) {
  session.messageLine = std::move(text);
  // Shows the stored copy, because text was moved from and holds no usable value.
  ShowMessage(session, session.messageLine);
}

}  // namespace qb
