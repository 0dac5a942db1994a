/*
 * Builds the tables that turn what a terminal sends into PC keys, and converts single typed
 * characters. NamedKeys and FallbackSequences each build their vector on the first call, from
 * MakeNamedKeys and MakeFallbackSequences, and return that same vector on every later call.
 * Callers match terminfo capability names or raw byte sequences against these vectors.
 * KeyForCharacter, AltKeyForCharacter and ScanCodeOf share kLetterScan. AltVariantOf looks an
 * extended key up in kAltVariants, and KeyCodeMap holds the terminal reader's codes bound to keys.
 */
#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace qb {

namespace {

using namespace scan;

// The key tables are laid out by hand, a key to a cell.
// clang-format off
// Extended keys and their Alt variants on the PC's enhanced keyboard.
struct AltPair {
  std::uint8_t plain;
  std::uint8_t alt;
};
// Pairs each plain code (F1 to F12 and the cursor-pad keys) with its Alt code. AltVariantOf scans
// the pairs in order and uses the first match: kUp (72) gives 152.
constexpr std::array<AltPair, 22> kAltVariants = {{
    {59, 104}, {60, 105}, {61, 106}, {62, 107}, {63, 108}, {64, 109}, {65, 110}, {66, 111},
    {67, 112}, {68, 113}, {kF11, 139}, {kF12, 140}, {kUp, 152}, {kDown, 160}, {kLeft, 155},
    {kRight, 157}, {kHome, 151}, {kEnd, 159}, {kPgUp, 153}, {kPgDn, 161}, {kInsert, 162},
    {kDelete, 163},
}};

// Starts from the fixed capability list, then appends kf1-kf12, kf13-kf24, kf25-kf36 and kf49-kf60
// from the four groups below, so kf37-kf48 stay unbound.
std::vector<NamedKey> MakeNamedKeys() {
  std::vector<NamedKey> keys = {
      {"kcuu1", Extended(kUp)},      {"kcud1", Extended(kDown)},
      {"kcub1", Extended(kLeft)},    {"kcuf1", Extended(kRight)},
      {"khome", Extended(kHome)},    {"kend", Extended(kEnd)},
      {"kpp", Extended(kPgUp)},      {"knp", Extended(kPgDn)},
      {"kich1", Extended(kInsert)},  {"kdch1", Extended(kDelete)},
      // vt220-style keyboards call Home and End "Find" and "Select".
      {"kfnd", Extended(kHome)},     {"kslt", Extended(kEnd)},
      // The keypad's corners with Num Lock off.
      {"ka1", Extended(kHome)},      {"ka3", Extended(kPgUp)},
      {"kc1", Extended(kEnd)},       {"kc3", Extended(kPgDn)},
      {"kbs", kKeyBackspace},        {"kent", kKeyEnter},
      {"kcbt", Extended(kKeyTab.scan)},
      // Shifted cursor keys are the plain keys on the PC.
      {"kri", Extended(kUp)},        {"kind", Extended(kDown)},
      {"kLFT", Extended(kLeft)},     {"kRIT", Extended(kRight)},
      {"kHOM", Extended(kHome)},     {"kEND", Extended(kEnd)},
      {"kPRV", Extended(kPgUp)},     {"kNXT", Extended(kPgDn)},
      {"kIC", Extended(kInsert)},    {"kDC", Extended(kDelete)},
      // Ctrl (modifier 5) and Alt (modifier 3) with the cursor keys.
      {"kLFT5", Extended(kCtrlLeft)}, {"kRIT5", Extended(kCtrlRight)},
      {"kEND5", Extended(kCtrlEnd)},  {"kHOM5", Extended(kCtrlHome)},
      {"kPRV5", Extended(kCtrlPgUp)}, {"kNXT5", Extended(kCtrlPgDn)},
      {"kUP5", Extended(141)},        {"kDN5", Extended(145)},
      {"kIC5", Extended(146)},        {"kDC5", Extended(147)},
      {"kUP3", Extended(152)},        {"kDN3", Extended(160)},
      {"kLFT3", Extended(155)},       {"kRIT3", Extended(157)},
      {"kHOM3", Extended(151)},       {"kEND3", Extended(159)},
      {"kPRV3", Extended(153)},       {"kNXT3", Extended(161)},
      {"kIC3", Extended(162)},        {"kDC3", Extended(163)},
  };
  // Function keys in xterm's numbering: kf1-12 plain, kf13-24 Shift, kf25-36 Ctrl,
  // kf49-60 Alt.
  static const std::array<std::string, 60> names = [] {
    // NamedKey keeps only a const char*, so the names live in this static array for the rest of
    // the program. Strings built locally would leave those pointers dangling once this function
    // returns.
    std::array<std::string, 60> n;
    for (int i = 0; i < 60; ++i) n[static_cast<std::size_t>(i)] = "kf" + std::to_string(i + 1);
    return n;
  }();
  struct Group {
    int firstKf;      // number of the group's F1
    std::uint8_t f1;   // PC scan code of F1 in the group
    std::uint8_t f11;  // PC scan code of F11 in the group
  };
  // Within a group, F1-F10 run on from F1's code and F11-F12 from F11's code, because the two runs
  // are apart. kf13 is i = 0 in the Shift group, giving 84, while kf23 is i = 10, giving 135 + 0 =
  // 135.
  for (const Group g : {Group{1, kF1, kF11}, Group{13, kShiftF1, 135}, Group{25, kCtrlF1, 137},
                        Group{49, kAltF1, 139}}) {
    for (int i = 0; i < 12; ++i) {
      // Plain kf10 is i = 9, giving 59 + 9 = 68, which equals kF10.
      const auto scanCode =
          static_cast<std::uint8_t>(i < 10 ? g.f1 + i : g.f11 + (i - 10));
      keys.push_back({names[static_cast<std::size_t>(g.firstKf - 1 + i)].c_str(),
                      Extended(scanCode)});
    }
  }
  return keys;
}

// Each add appends one byte sequence bound to an extended key, and the vector keeps the order of
// the calls.
std::vector<KeySequence> MakeFallbackSequences() {
  std::vector<KeySequence> seqs;
  auto add = [&seqs](std::string bytes, std::uint8_t scanCode) {
    seqs.push_back({std::move(bytes), Extended(scanCode)});
  };
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";
  // Keys ended by a letter: CSI x, SS3 x, and CSI 1;m x with a modifier.
  struct LetterKey {
    char final;
    std::uint8_t plain, shift, ctrl, alt;
  };
  // Shift with an arrow, Home or End gives the plain key, as in the named list. For P to S, the
  // four columns are the F1 to F4 codes of the plain, Shift, Ctrl and Alt groups.
  for (const LetterKey k : {LetterKey{'A', kUp, kUp, 141, 152},
                            LetterKey{'B', kDown, kDown, 145, 160},
                            LetterKey{'C', kRight, kRight, kCtrlRight, 157},
                            LetterKey{'D', kLeft, kLeft, kCtrlLeft, 155},
                            LetterKey{'H', kHome, kHome, kCtrlHome, 151},
                            LetterKey{'F', kEnd, kEnd, kCtrlEnd, 159},
                            LetterKey{'P', 59, 84, 94, 104},
                            LetterKey{'Q', 60, 85, 95, 105},
                            LetterKey{'R', 61, 86, 96, 106},
                            LetterKey{'S', 62, 87, 97, 107}}) {
    if (k.final < 'P') add(csi + k.final, k.plain);  // CSI P..S are not keys
    // 'A' yields ESC [ A, ESC O A, ESC [ 1;2A, ESC [ 1;5A and ESC [ 1;3A, which is five sequences;
    // P to S get only four.
    add(ss3 + k.final, k.plain);
    add(csi + "1;2" + k.final, k.shift);
    add(csi + "1;5" + k.final, k.ctrl);
    add(csi + "1;3" + k.final, k.alt);
  }
  // Keys ended by "~": CSI n ~ and CSI n;m ~.
  struct TildeKey {
    int number;
    std::uint8_t plain, shift, ctrl, alt;
  };
  // Numbers 1 and 7 both give Home, and 4 and 8 both give End. Numbers 16 and 22 are absent, so
  // the function keys run 11-15, 17-21 and 23-24.
  for (const TildeKey k : {TildeKey{1, kHome, kHome, kCtrlHome, 151},
                           TildeKey{7, kHome, kHome, kCtrlHome, 151},
                           TildeKey{4, kEnd, kEnd, kCtrlEnd, 159},
                           TildeKey{8, kEnd, kEnd, kCtrlEnd, 159},
                           TildeKey{2, kInsert, kInsert, 146, 162},
                           TildeKey{3, kDelete, kDelete, 147, 163},
                           TildeKey{5, kPgUp, kPgUp, kCtrlPgUp, 153},
                           TildeKey{6, kPgDn, kPgDn, kCtrlPgDn, 161},
                           TildeKey{11, 59, 84, 94, 104},
                           TildeKey{12, 60, 85, 95, 105},
                           TildeKey{13, 61, 86, 96, 106},
                           TildeKey{14, 62, 87, 97, 107},
                           TildeKey{15, 63, 88, 98, 108},
                           TildeKey{17, 64, 89, 99, 109},
                           TildeKey{18, 65, 90, 100, 110},
                           TildeKey{19, 66, 91, 101, 111},
                           TildeKey{20, 67, 92, 102, 112},
                           TildeKey{21, 68, 93, 103, 113},
                           TildeKey{23, kF11, 135, 137, 139},
                           TildeKey{24, kF12, 136, 138, 140}}) {
    // Number 24 gives ESC [24~ for kF12, ESC [24;2~ for 136, ESC [24;5~ for 138 and ESC [24;3~ for
    // 140.
    const std::string n = csi + std::to_string(k.number);
    add(n + "~", k.plain);
    add(n + ";2~", k.shift);
    add(n + ";5~", k.ctrl);
    add(n + ";3~", k.alt);
  }
  // The Linux console's F1-F5.
  for (int i = 0; i < 5; ++i) add(csi + "[" + static_cast<char>('A' + i), static_cast<std::uint8_t>(59 + i));
  // rxvt's Ctrl+arrows, and Shift+Tab.
  add(ss3 + "a", 141);
  add(ss3 + "b", 145);
  add(ss3 + "c", kCtrlRight);
  add(ss3 + "d", kCtrlLeft);
  // Shift+Tab becomes the extended form of Tab's scan code, the same key that kcbt gets in the
  // named list.
  add(csi + "Z", kKeyTab.scan);
  return seqs;
}

// Indexed by a letter's offset from 'A': kLetterScan[2] is 46, for C. ScanCodeOf and the
// Ctrl+letter codes in KeyForCharacter both read it.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A-M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N-Z
};
// clang-format on

}  // namespace

// This function-local static is built once, on the first call, and the language makes that
// initialization thread-safe. The returned reference stays valid for the rest of the program.
const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> keys = MakeNamedKeys();
  return keys;
}

// Built once on the first call, like NamedKeys.
const std::vector<KeySequence>& FallbackSequences() {
  static const std::vector<KeySequence> seqs = MakeFallbackSequences();
  return seqs;
}

// A letter's two cases share one key, as do a symbol and its shifted form, so they share a scan
// code: 'c' and 'C' both give 46, and '1' and '!' both give 2.
std::uint8_t ScanCodeOf(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return kLetterScan[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetterScan[ch - 'A'];
  // Digits 1 to 9 sit on consecutive keys: '5' gives 2 + 4 = 6.
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(2 + (ch - '1'));
  switch (ch) {
    case '0':
    case ')': return 11;
    case '!': return 2;
    case '@': return 3;
    case '#': return 4;
    case '$': return 5;
    case '%': return 6;
    case '^': return 7;
    case '&': return 8;
    case '*': return 9;
    case '(': return 10;
    case '-':
    case '_': return 12;
    case '=':
    case '+': return 13;
    case '[':
    case '{': return 26;
    case ']':
    case '}': return 27;
    case ';':
    case ':': return 39;
    case '\'':
    case '"': return 40;
    case '`':
    case '~': return 41;
    case '\\':
    case '|': return 43;
    case ',':
    case '<': return 51;
    case '.':
    case '>': return 52;
    case '/':
    case '?': return 53;
    case ' ': return 57;
    default: return 0;
  }
}

// The switch takes the control codes whose key is not a plain letter; 8 and 127 both give
// Backspace.
std::optional<Key> KeyForCharacter(char32_t ch) {
  switch (ch) {
    case 0: return Key{0, 3};  // Ctrl+@
    case 8:
    case 127: return kKeyBackspace;
    case 9: return kKeyTab;
    case 10: return Key{10, 36};  // Ctrl+J; Return is 13 in raw mode
    case 13: return kKeyEnter;
    case 27: return kKeyEsc;
    case 28: return Key{28, 43};  // Ctrl+backslash
    case 29: return Key{29, 27};  // Ctrl+]
    case 30: return Key{30, 7};   // Ctrl+^
    case 31: return Key{31, 12};  // Ctrl+_
    default: break;
  }
  // The codes left below 32 are Ctrl+letter: 1 gives Key{1, kLetterScan[0]} = {1, 30}. Codes 0 and
  // 27-31 were taken above, so the index stays within 0-25.
  if (ch < 32) return Key{static_cast<std::uint8_t>(ch), kLetterScan[ch - 1]};
  // Printable ASCII keeps its own code and takes the scan code of its key on the US layout.
  if (ch < 127) return Key{static_cast<std::uint8_t>(ch), ScanCodeOf(ch)};
  // Any other character becomes its code page 437 byte with scan code 0. Without a code page 437
  // code there is no key.
  if (auto code = UnicodeToCp437(ch)) return Key{*code, 0};
  return std::nullopt;
}

// Both cases of a letter give the same result: the letter key's scan code with character 0.
std::optional<Key> AltKeyForCharacter(char32_t ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return Extended(ScanCodeOf(ch));
  // Digits 1 to 9 map from 120 onward, so '3' gives Extended(122); '0' follows at 129.
  if (ch >= '1' && ch <= '9') return Extended(static_cast<std::uint8_t>(120 + (ch - '1')));
  switch (ch) {
    case '0': return Extended(129);
    case '-': return Extended(130);
    case '=': return Extended(131);
    case '[':
    case ']':
    case ';':
    case '\'':
    case '`':
    case '\\':
    case ',':
    case '.':
    // Unshifted punctuation gives its own key's scan code. Shifted forms such as '{' fall to the
    // default and give nothing.
    case '/': return Extended(ScanCodeOf(ch));
    // Esc followed by Backspace, DEL or Return gives the extended form of that key's scan code.
    case 8:
    case 127: return Extended(kKeyBackspace.scan);
    case 13: return Extended(kKeyEnter.scan);
    default: return std::nullopt;
  }
}

// A key with a character code is returned unchanged. So is an extended key missing from
// kAltVariants, such as kCtrlLeft.
Key AltVariantOf(Key key) {
  if (!key.extended()) return key;
  for (const AltPair& p : kAltVariants) {
    if (p.plain == key.scan) return Extended(p.alt);
  }
  return key;
}

// Returns a copy of the bound key, or nothing when this code was never bound.
std::optional<Key> KeyCodeMap::Find(int code) const {
  auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qb
