// The keys the tests type, as the keyboard delivers them.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace qb::test::keys {

// A typed character, and the control character of a letter.
constexpr Key Ch(char c) { return Key{static_cast<std::uint8_t>(c), 0}; }
constexpr Key Ctrl(char c) { return Key{static_cast<std::uint8_t>(c - 64), 0}; }

constexpr Key kRet = kKeyEnter;
constexpr Key kEsc = kKeyEsc;
constexpr Key kBack = kKeyBackspace;
constexpr Key kSpace = kKeySpace;
constexpr Key kUp = Extended(scan::kUp);
constexpr Key kDown = Extended(scan::kDown);
constexpr Key kLeft = Extended(scan::kLeft);
constexpr Key kRight = Extended(scan::kRight);
constexpr Key kHome = Extended(scan::kHome);
constexpr Key kEnd = Extended(scan::kEnd);
constexpr Key kPgUp = Extended(scan::kPgUp);
constexpr Key kPgDn = Extended(scan::kPgDn);
constexpr Key kDel = Extended(scan::kDelete);
constexpr Key kIns = Extended(scan::kInsert);
constexpr Key kCtrlLeft = Extended(scan::kCtrlLeft);
constexpr Key kCtrlRight = Extended(scan::kCtrlRight);
constexpr Key kCtrlEnd = Extended(scan::kCtrlEnd);
constexpr Key kCtrlHome = Extended(scan::kCtrlHome);
// Alt with a function key: scan codes 104 (F1) to 113 (F10).
constexpr Key kAltF1 = Extended(104);
constexpr Key kAltF4 = Extended(107);
constexpr Key kAltF6 = Extended(109);
constexpr Key kAltF9 = Extended(112);

}  // namespace qb::test::keys
