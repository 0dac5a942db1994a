/*
 * Checks the key decoder's tables and character mappings: terminfo capability names and fallback
 * escape sequences must give the expected keys, typed characters must give a character and scan
 * pair, and an Escape prefix must give Alt keys. The two helpers below search a table in order and
 * return the first match, so the tables must hold no duplicates for a lookup to mean one key.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qb {
namespace {

using namespace scan;

// Linear search of NamedKeys by capability name; nullopt when no entry has that name, which the
// ASSERT in the first test reports per case.
std::optional<Key> ByCapability(const std::string& name) {
  for (const NamedKey& k : NamedKeys()) {
    if (name == k.capability) return k.key;
  }
  return std::nullopt;
}

// Same search over FallbackSequences, but the whole byte string must match, so a mere prefix of a
// sequence finds nothing.
std::optional<Key> BySequence(const std::string& bytes) {
  for (const KeySequence& s : FallbackSequences()) {
    if (s.bytes == bytes) return s.key;
  }
  return std::nullopt;
}

TEST(KeyDecoderTest, TerminfoNamesGiveThePcExtendedKeys) {
  struct Case {
    const char* capability;
    std::uint8_t scan;
  };
  // kf49 gives 104 and kUP3 gives 152, the same keys AltVariantOf gives further down for
  // Extended(59) and Extended(kUp).
  const Case cases[] = {
      {"kcuu1", kUp},      {"kcud1", kDown},     {"kcub1", kLeft},     {"kcuf1", kRight},
      {"khome", kHome},    {"kend", kEnd},       {"kpp", kPgUp},       {"knp", kPgDn},
      {"kich1", kInsert},  {"kdch1", kDelete},   {"kLFT5", kCtrlLeft}, {"kRIT5", kCtrlRight},
      {"kEND5", kCtrlEnd}, {"kHOM5", kCtrlHome}, {"kPRV5", kCtrlPgUp}, {"kNXT5", kCtrlPgDn},
      {"kf1", 59},         {"kf10", 68},         {"kf11", kF11},       {"kf12", kF12},
      {"kf13", 84},        {"kf22", 93},         {"kf25", 94},         {"kf34", 103},
      {"kf49", 104},       {"kf58", 113},        {"kf24", 136},        {"kf60", 140},
      {"kcbt", 15},        {"kLFT", kLeft},      {"kri", kUp},         {"kUP3", 152},
  };
  for (const Case& c : cases) {
    const auto key = ByCapability(c.capability);
    ASSERT_TRUE(key) << c.capability;
    EXPECT_EQ(*key, Extended(c.scan)) << c.capability;
  }
  // These two are checked against their own constants rather than Extended(scan).
  EXPECT_EQ(ByCapability("kbs"), kKeyBackspace);
  EXPECT_EQ(ByCapability("kent"), kKeyEnter);
}

// A repeated capability or sequence would be hidden behind its first entry; every fallback must
// also begin with ESC.
TEST(KeyDecoderTest, TablesHaveNoConflictingEntries) {
  std::set<std::string> names;
  for (const NamedKey& k : NamedKeys())
    EXPECT_TRUE(names.insert(k.capability).second) << k.capability;
  std::set<std::string> sequences;
  for (const KeySequence& s : FallbackSequences()) {
    EXPECT_TRUE(sequences.insert(s.bytes).second) << ::testing::PrintToString(s.bytes);
    EXPECT_EQ(s.bytes[0], '\x1b');
  }
}

TEST(KeyDecoderTest, CommonSequencesWithModifiers) {
  struct Case {
    const char* bytes;
    Key key;
  };
  // The second parameter carries the modifier: 1;5 with D, C, H or F gives the Ctrl forms of Left,
  // Right, Home and End.
  const Case cases[] = {
      {"\x1b[1;5D", Extended(kCtrlLeft)}, {"\x1b[1;5C", Extended(kCtrlRight)},
      {"\x1b[1;5H", Extended(kCtrlHome)}, {"\x1b[1;5F", Extended(kCtrlEnd)},
      {"\x1b[5;5~", Extended(kCtrlPgUp)}, {"\x1b[6;5~", Extended(kCtrlPgDn)},
      {"\x1b[1;2P", Extended(84)},        {"\x1b[15;2~", Extended(88)},
      {"\x1b[1;5S", Extended(97)},        {"\x1b[21;3~", Extended(113)},
      {"\x1b[24;5~", Extended(138)},      {"\x1b[[A", Extended(59)},
      {"\x1b[7~", Extended(kHome)},       {"\x1b[8~", Extended(kEnd)},
      {"\x1bOd", Extended(kCtrlLeft)},    {"\x1b[Z", Extended(15)},
      {"\x1b[1;2A", Extended(kUp)},       {"\x1b[1;3B", Extended(160)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BySequence(c.bytes), c.key) << ::testing::PrintToString(std::string(c.bytes));
  }
  // CSI P..S are not keys (they erase and scroll), only their SS3 forms are.
  EXPECT_FALSE(BySequence("\x1b[P"));
}

TEST(KeyDecoderTest, TypedCharacters) {
  struct Case {
    char32_t ch;
    Key key;
  };
  // A Key is a character and a scan: letters share a scan across case, 127 gives the same key as
  // 8, control codes such as 1 and 26 carry the scans of a and z, and code page 437 characters
  // above 127 come as that byte with scan 0.
  const Case cases[] = {
      {U'a', {'a', 30}}, {U'A', {'A', 30}}, {U'q', {'q', 16}}, {U'm', {'m', 50}}, {U'1', {'1', 2}},
      {U'0', {'0', 11}}, {U'!', {'!', 2}},  {U'~', {'~', 41}}, {U'/', {'/', 53}}, {U' ', {' ', 57}},
      {13, {13, 28}},    {10, {10, 36}},    {27, {27, 1}},     {8, {8, 14}},      {127, {8, 14}},
      {9, {9, 15}},      {1, {1, 30}},      {3, {3, 46}},      {26, {26, 44}},    {0, {0, 3}},
      {28, {28, 43}},    {U'é', {130, 0}},  {U'░', {176, 0}},  {U'╔', {201, 0}},  {U'ß', {225, 0}},
      {U'Ç', {128, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyForCharacter(c.ch), c.key) << static_cast<std::uint32_t>(c.ch);
  }
  // Characters code page 437 lacks are dropped; its control pictures are not typed.
  for (char32_t ch : {U'€', U'☺', U'\u00a0', U'\u0085', U'漢'}) {
    EXPECT_FALSE(KeyForCharacter(ch)) << static_cast<std::uint32_t>(ch);
  }
}

TEST(KeyDecoderTest, EscPrefixGivesAltKeys) {
  struct Case {
    char32_t ch;
    std::uint8_t scan;
  };
  // Letters ignore case (q and Q both give 16); 1 to 9 and 0 give 120 to 129, then - and = give
  // 130 and 131.
  const Case cases[] = {
      {U'q', 16},  {U'w', 17},  {U'p', 25}, {U'a', 30},  {U'l', 38},  {U'z', 44},
      {U'm', 50},  {U'Q', 16},  {U'M', 50}, {U'1', 120}, {U'9', 128}, {U'0', 129},
      {U'-', 130}, {U'=', 131}, {127, 14},  {13, 28},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AltKeyForCharacter(c.ch), Extended(c.scan)) << static_cast<std::uint32_t>(c.ch);
  }
  // Punctuation, non-ASCII letters and ESC itself have no Alt form.
  EXPECT_FALSE(AltKeyForCharacter(U'!'));
  EXPECT_FALSE(AltKeyForCharacter(U'é'));
  EXPECT_FALSE(AltKeyForCharacter(27));

  // An extended key with an Alt form is turned into it; any other key, extended or plain, comes
  // back unchanged.
  EXPECT_EQ(AltVariantOf(Extended(59)), Extended(104));
  EXPECT_EQ(AltVariantOf(Extended(kF12)), Extended(140));
  EXPECT_EQ(AltVariantOf(Extended(kUp)), Extended(152));
  EXPECT_EQ(AltVariantOf(Extended(kCtrlLeft)), Extended(kCtrlLeft));
  EXPECT_EQ(AltVariantOf(Key{'a', 30}), (Key{'a', 30}));
}

}  // namespace
}  // namespace qb
