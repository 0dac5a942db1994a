// Terminal keys to PC keys: the (character, scan code) pairs that the PC keyboard
// gives for what a terminal sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/keys.h"

namespace qb {

// A key that the terminal description names: a terminfo capability such as
// "kcuu1" (Up) or "kLFT5" (Ctrl+Left). Function-key codes differ between
// terminals, so keys are bound by these names once the description is loaded.
struct NamedKey {
  const char* capability;
  Key key;
};
const std::vector<NamedKey>& NamedKeys();

// Sequences that common terminals send for keys their description may lack
// (xterm's modifier forms, the Linux console's function keys, rxvt's Ctrl+arrows).
struct KeySequence {
  std::string bytes;
  Key key;
};
const std::vector<KeySequence>& FallbackSequences();

// The PC key for a typed character: ASCII and control codes as the PC keyboard
// gives them (DEL, which the Backspace key sends, is Backspace); any other
// character as its code page 437 code; nothing when code page 437 lacks it.
std::optional<Key> KeyForCharacter(char32_t ch);

// The PC key for Esc followed at once by this character: Alt+letter, Alt+digit,
// Alt+"-", Alt+"=" (terminals send Alt as an Esc prefix); nothing otherwise.
std::optional<Key> AltKeyForCharacter(char32_t ch);

// The Alt variant of an extended key, for terminals that prefix Esc to a
// function key when Alt is held; the key itself when the PC has no Alt variant.
Key AltVariantOf(Key key);

// The scan code of a typewriter key on the US PC keyboard (0 when none).
std::uint8_t ScanCodeOf(char32_t ch);

// Function-key codes of the terminal's key reader bound to PC keys.
class KeyCodeMap {
 public:
  void Bind(int code, Key key) { codes_[code] = key; }
  std::optional<Key> Find(int code) const;

 private:
  std::unordered_map<int, Key> codes_;
};

}  // namespace qb
