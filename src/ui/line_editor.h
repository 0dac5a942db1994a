// The single-line editor of every question, and the plain key wait.
#pragma once

#include <string>

#include "platform/console.h"

namespace qb {

// Exit codes of the editor besides the negative scan codes of special keys.
inline constexpr int kExitReturn = 13;
inline constexpr int kExitEsc = 27;
inline constexpr int kExitTab = 9;
// The console's idle work ended during the edit (Console::SetIdleWork).
inline constexpr int kExitWorkDone = 1;

// Edits text in a field that starts at the cursor and is text.size() cells
// wide; the first length characters are the initial contents. Characters are
// accepted when their class (CharClass) is in allowed_classes. With
// fill_required -1 only a full field ends the edit (with Return). Reads the
// console's EditorOptions; insert mode is the keyboard's Insert lock state.
// On return text holds the contents padded with blanks to the field width,
// length their length and exit_key the key that ended the edit.
// With shown_cells above 0 and below text.size(), only that many cells show
// on screen: the text may still grow to text.size() characters, and the
// field scrolls sideways to keep the cursor in sight; every key keeps its
// meaning over the whole text.
void SINPUT(Console& console, std::string& text, int& length, int allowedClasses, int fillRequired,
            int attribute, int& exitKey, int shownCells = 0);

// Waits for one key: an ordinary key with its character and scan code, an
// extended key with character 0.
Key GETKEY(Console& console);

}  // namespace qb
