// The dialogs of the diskette commands in the session's colours: questions
// on rows 23 to 25 and notices in the main screen's message box.
#pragma once

#include <string>
#include <string_view>

#include "catalog/session.h"

namespace qb {

// The data drive as prompts name it: the first two characters of
// dataDrivePath, such as "A:".
std::string DataDriveName(const Session& session);

// An InputDialog with the prompt in the dialogPair and the answer field in the
// dialogHighlightPair; the answer as InputDialog gives it (27 for Esc, 13 for
// Return on an empty field).
std::string AskUser(Session& session, std::string_view prompt, std::string_view field_template);

// Draws text in the standard message box and shows it at once, also while
// the command goes on working.
void ShowMessage(Session& session, std::string_view text);

// Makes text the messageLine and shows it at once.
void SetMessageNow(Session& session, std::string text);

}  // namespace qb
