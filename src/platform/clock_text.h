// The menu-line clock's text, computed from a timer-tick count as the PC BIOS counts.
#pragma once

#include <cstdint>
#include <string>

namespace qb {

struct ClockLayout {
  bool hours24 = false;
  bool seconds = true;
  int Width() const { return hours24 ? (seconds ? 8 : 5) : (seconds ? 10 : 7); }
};

// Text for the tick count since midnight (18.2 ticks a second, low 24 bits used).
std::string ClockText(std::uint32_t ticks, ClockLayout layout);

// The tick count at which the clock shows this time of day.
std::uint32_t TicksAt(int hour, int minute, int second);

}  // namespace qb
