// How commands talk to the user: questions in the dialog line, texts shown
// at once in the standard message box (failure notices: catalog_dialogs.h),
// and the background pattern that closes what they drew.
#pragma once

#include <string>
#include <string_view>

#include "command/session.h"
#include "platform/text.h"
#include "ui/input_dialog.h"

namespace qb {

// The question in the dialog line, in the dialog colours (InputDialog).
// initial is the text the field starts with; with scrollLength above the
// template's width the answer may be that long, the field scrolling sideways.
Answer Ask(Session& session, std::string_view prompt, std::string_view fieldTemplate,
           std::string_view initial = {}, std::size_t scrollLength = 0);

// Shows text in the standard message box now, while the command goes on.
void ShowAtOnce(Session& session, std::string_view text);

// Erases part of the screen: the main screen's background pattern painted
// over the rectangle, so that a closed window leaves the pattern behind.
void PaintBackground(Session& session, int top, int left, int bottom, int right);

}  // namespace qb
