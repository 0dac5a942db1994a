/*
 * Scripted keys queue in keys_ through Type and Press and leave oldest first through ReadKey.
 * Present counts each frame and keeps a copy of the screen, which ScreenText, ScreenRow and
 * ScreenDump turn back into UTF-8 text for the test to compare.
 */
#include "support/headless_terminal.h"

#include "platform/cp437.h"

namespace qb {

namespace {
// The scan codes of the typewriter keys, so scripted keys look like real ones.
std::uint8_t ScanOf(char c) {
  switch (c) {
    case 13: return 28;
    case 27: return 1;
    case 8: return 14;
    case 9: return 15;
    case ' ': return 57;
    // Characters other than these few carry scan code 0.
    default: return 0;
  }
}
}  // namespace

void HeadlessTerminal::Type(std::string_view text) {
  for (char c : text) keys_.push_back(Key{static_cast<std::uint8_t>(c), ScanOf(c)});
}

void HeadlessTerminal::Press(Key key) { keys_.push_back(key); }

void HeadlessTerminal::Present(Screen& screen) {
  ++presents_;
  screen.TakeDamage();
  shown_ = screen;
}

std::optional<Key> HeadlessTerminal::ReadKey(int timeoutMs) {
  if (keys_.empty()) {
    // A zero timeout is a poll and is answered with no key; any other wait on an empty script
    // throws, so the test fails instead of blocking.
    if (timeoutMs == 0) return std::nullopt;
    throw ScriptExhausted("the program waits for a key the test did not script");
  }
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string ScreenText(const Screen& screen, int row, int first, int last) {
  std::string out;
  for (int c = first; c <= last; ++c) AppendUtf8(out, Cp437ToUnicode(screen.At(row, c).ch));
  return out;
}

std::string ScreenRow(const Screen& screen, int row) {
  return ScreenText(screen, row, 1, kScreenColumns);
}

std::string ScreenDump(const Screen& screen) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) out += ScreenRow(screen, r) + "\n";
  return out;
}

}  // namespace qb
