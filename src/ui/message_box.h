// The framed "Message" window with word-wrapped text. It does not wait: the
// text stays until the caller paints over it.
#pragma once

#include <string_view>
#include <vector>

#include "platform/screen.h"
#include "ui/color_scheme.h"
#include "ui/window.h"

namespace qb {

// The frame lies on rows top and bottom and columns left - 1 and right + 1.
// Lines start at column left + 1 on the rows after top and hold at most
// right - left - 2 characters; a text needing more lines than the box has runs
// on below it. A word longer than a line is broken at the line width. The
// form with four numbers is a thin wrapper kept under the system's own name.
void MessageBox(Screen& screen, const Rect& box, int borderStyle, ColorPair colors, int shadow,
                std::string_view text);
void MessageBox(Screen& screen, int top, int left, int bottom, int right, int borderStyle,
                ColorPair colors, int shadow, std::string_view text);

// The lines MessageBox writes for text in a box whose lines hold width
// characters.
std::vector<std::string_view> WrapLines(std::string_view text, int width);

// The message box of the main screen, and the cells it covers with its shadow.
inline constexpr int kMessageBoxTop = 15;
inline constexpr int kMessageBoxLeft = 38;
inline constexpr int kMessageBoxBottom = 19;
inline constexpr int kMessageBoxRight = 76;
// The top row of the main screen's message box for text: kMessageBoxTop,
// or the row above it for a text that needs a fourth line (the one free row
// between the box and the status window above it).
int StandardMessageBoxTop(std::string_view text);
// MessageBox(StandardMessageBoxTop(text), 38, 19, 76) in border style 4
// with the lower-right shadow.
void StandardMessageBox(Screen& screen, ColorPair colors, std::string_view text);
// The start of text that the standard box's three lines hold, for texts
// from outside that would otherwise run on below it.
std::string_view FitStandardMessageBox(std::string_view text);
// Whether text fits in the three lines of the standard message box.
bool FitsStandardMessageBox(std::string_view text);

}  // namespace qb
