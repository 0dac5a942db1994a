// The one-line question on rows 23 to 25 that every command asks with.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "ui/color_scheme.h"

namespace qb {

// Prompts end in this arrow and a blank; the answer field follows directly.
inline constexpr std::string_view kInputArrow = "\xCD\xCD\x10 ";

// How a question ended.
enum class AnswerKind {
  kEntered,  // Return on a field that holds text
  kEmpty,    // Return on an empty (or all blank) field
  kEscaped,  // Esc
  // The console's idle work ended while the question waited
  // (Console::SetIdleWork): the caller asks again with what the work found.
  kWorkDone,
};

struct Answer {
  AnswerKind kind = AnswerKind::kEscaped;
  std::string text;  // without trailing blanks; empty unless kEntered

  bool entered() const { return kind == AnswerKind::kEntered; }
  bool escaped() const { return kind == AnswerKind::kEscaped; }
  bool operator==(const Answer&) const = default;
};

// The longest answer of a question that asks for a host path.
inline constexpr std::size_t kLongAnswer = 255;

// Shows " Dialog Box " framed on rows 23 to 25 with the prompt at row 24,
// column 2, and edits an answer field as wide as field_template, starting
// from answer (no wider than the template). Returns how it ended and the
// typed text. Characters 128 to 255 are refused. The box stays on screen.
// A prompt too long to leave the field room on the line shows its start and
// its end, joined by "...".
// With scroll_length above the template's width, the answer may be that long:
// the field keeps its width and scrolls sideways, and a typed character
// refused at that length rings the bell.
Answer InputDialog(Console& console, ColorPair colors, ColorPair fieldColors,
                   std::string_view prompt, std::string_view fieldTemplate,
                   std::string_view answer = {}, std::size_t scrollLength = 0);

}  // namespace qb
