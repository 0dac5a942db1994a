// PC keyboard keys as (character code, scan code) pairs.
#pragma once

#include <cstdint>

namespace qb {

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool none() const { return ch == 0 && scan == 0; }
  bool extended() const { return ch == 0 && scan != 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of extended keys (character code 0).
namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace scan

inline constexpr Key kKeyEnter{13, 28};
inline constexpr Key kKeyEsc{27, 1};
inline constexpr Key kKeyBackspace{8, 14};
inline constexpr Key kKeyTab{9, 15};
inline constexpr Key kKeySpace{32, 57};
// Not a key: what a wait for a key gives when the console's idle work has
// ended (Console::SetIdleWork). No keyboard sends scan code 255.
inline constexpr Key kKeyWorkDone{0, 255};
inline constexpr Key Extended(std::uint8_t scanCode) { return Key{0, scanCode}; }

}  // namespace qb
