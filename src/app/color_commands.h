// Screen Colors: the six colour pairs set on a live sample of the main screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/session.h"

namespace qb {

// The 16 colour names, entry k naming colour k - 1: "^" + hot key + " ║ " +
// the name, padded with blanks to 22 or 23 characters. The padding sets the
// width of a chooser's highlight bar.
const std::vector<std::string>& ColorNames();

// The Selections list: the six pairs, a separator line and Quit.
const std::vector<std::string>& ColorItemList();

// What the foreground choices are shown as, one per colour.
inline constexpr std::string_view kSampleText = " Sample text ";

// Loops over Selections until Quit or Esc; then sets the clock up again in the
// new menu colours.
void ScreenColors(Session& session);

}  // namespace qb
