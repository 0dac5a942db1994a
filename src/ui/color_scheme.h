// The six colour pairs of the screens, in the order the settings file keeps them.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace qb {

struct ColorPair {
  int foreground = 7;
  int background = 0;
  std::uint8_t attribute() const { return MakeAttribute(foreground, background); }
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

struct ColorScheme {
  ColorPair menuPair{15, 1};
  ColorPair dataPair{15, 4};
  ColorPair dataHighlightPair{14, 2};
  ColorPair dialogPair{0, 5};
  ColorPair dialogHighlightPair{15, 3};
  ColorPair menuHotKeyPair{12, 1};
  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

}  // namespace qb
