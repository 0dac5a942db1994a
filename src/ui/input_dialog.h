// The one-line question on rows 23 to 25 that every command asks with.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "ui/color_scheme.h"

namespace qb {

// Prompts end in this arrow and a blank; the answer field follows directly.
inline constexpr std::string_view kInputArrow = "\xCD\xCD\x10 ";

// The answer to Esc, and to Return on an empty field; callers test for these
// before they use an answer as text.
inline constexpr char kAnswerEsc = 27;
inline constexpr char kAnswerEmpty = 13;
// The answer when the console's idle work ended while the question waited
// (Console::SetIdleWork): the caller asks again with what the work found.
inline constexpr char kAnswerWorkDone = 1;

// The longest answer of a question that asks for a host path.
inline constexpr std::size_t kLongAnswer = 255;

// Shows " Dialog Box " framed on rows 23 to 25 with the prompt at row 24,
// column 2, and edits an answer field as wide as field_template, starting
// from answer (no wider than the template). Returns the typed text without
// trailing blanks, or the single character 27 (Esc) or 13 (Return on an
// empty field). Characters 128 to 255 are refused. The box stays on screen.
// A prompt too long to leave the field room on the line shows its start and
// its end, joined by "...".
// With scroll_length above the template's width, the answer may be that long:
// the field keeps its width and scrolls sideways, and a typed character
// refused at that length rings the bell.
std::string InputDialog(Console& console, ColorPair colors, ColorPair fieldColors,
                        std::string_view prompt, std::string_view fieldTemplate,
                        std::string_view answer = {}, std::size_t scrollLength = 0);

}  // namespace qb
