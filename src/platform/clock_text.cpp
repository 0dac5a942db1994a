/*
 * Turns a tick count into the clock's text by dividing by the same three factors that TicksAt
 * multiplies by, so a time makes the round trip: TicksAt(13, 5, 30) is 858046, which ClockText
 * shows as " 1:05:30pm" in the 12-hour layout with seconds.
 */
#include "platform/clock_text.h"

namespace qb {

std::string ClockText(std::uint32_t ticks, ClockLayout layout) {
  const std::uint32_t t = (ticks & 0xFFFFFF) / 2;
  std::uint32_t hours = t / 32771;
  const std::uint32_t rest = t % 32771;
  std::uint32_t minutes = rest / 546;
  std::uint32_t seconds = layout.seconds ? (rest % 546) / 9 : 0;
  // Carries seconds and minutes of 60 or more up into the next field; an hour count of 24 or more
  // then shows as 0.
  while (seconds >= 60) {
    seconds -= 60;
    ++minutes;
  }
  while (minutes >= 60) {
    minutes -= 60;
    ++hours;
  }
  if (hours >= 24) hours = 0;

  std::string suffix;
  if (!layout.hours24) {
    suffix = hours >= 12 ? "pm" : "am";
    if (hours == 0)
      hours = 12;
    else if (hours > 12)
      hours -= 12;
  }
  auto two = [](std::uint32_t v, char lead) {
    std::string s(2, lead);
    if (v >= 10) s[0] = static_cast<char>('0' + v / 10);
    s[1] = static_cast<char>('0' + v % 10);
    return s;
  };
  std::string text = two(hours, ' ') + ":" + two(minutes, '0');
  if (layout.seconds) text += ":" + two(seconds, '0');
  return text + suffix;
}

std::uint32_t TicksAt(int hour, int minute, int second) {
  return static_cast<std::uint32_t>((hour * 32771 + minute * 546 + second * 9) * 2);
}

}  // namespace qb
