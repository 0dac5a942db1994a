// Menu entries with a marked hot-key letter ("Report to ^Print"), and the way
// the menus compare keys.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/color_scheme.h"

namespace qb {

inline constexpr char kHotKeyMarker = '^';

// The character after the first marker, upper-cased; none without a marker.
std::optional<char> HotKeyOf(std::string_view text, char marker);

// Upper-cases a key the way the menus compare keys: letters become capitals,
// and an extended key with a scan code from 97 to 122 becomes the extended key
// 32 lower (so Alt+F4 reads as Left, Alt+F6 as Right, Alt+F9 as Down).
Key MenuKey(Key key);

// The three pairs a menu is drawn in: the main menu bar uses the menu pair,
// then the menu hot-key pair twice; the choosers of the settings commands the
// data pair, then the data highlight pair twice.
struct MenuColors {
  ColorPair normal;
  ColorPair selected;
  ColorPair hotKey;
};

// Mode 2 draws a selected entry, anything else a normal one.
inline constexpr int kLabelSelected = 2;
inline constexpr int kLabelNormal = 0;

// Writes text at the cursor with the cursor-based output, the marker left out.
// A normal entry shows its hot-key letter in the hot-key pair; a selected one
// is drawn wholly in the selected pair.
void DrawHotKeyLabel(Screen& screen, std::string_view text, const MenuColors& colors, char marker,
                     int mode);

}  // namespace qb
