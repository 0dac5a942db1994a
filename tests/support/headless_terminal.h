// A terminal without a display, for tests: keys come from a script, the bell is
// counted and the screen is read back as text.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace qb {

// Thrown when a program waits for a key that the script does not have, so a
// test fails clearly instead of hanging.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessTerminal : public Terminal {
 public:
  // Queues keys: each character of text as itself (Return as 13, Esc as 27).
  void Type(std::string_view text);
  void Press(Key key);
  std::size_t pendingKeys() const { return keys_.size(); }

  void setTime(TimeOfDay t) { time_ = t; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }
  int suspends() const { return suspends_; }
  const Screen& lastPresented() const { return shown_; }

  void Present(Screen& screen) override;
  std::optional<Key> ReadKey(int timeoutMs) override;
  // Scripted keys stand for keys typed later, so discarding typed-ahead input keeps them.
  void DiscardInput() override {}
  void Bell() override { ++bells_; }
  void Suspend() override { ++suspends_; }
  void Resume(Screen&) override {}
  TimeOfDay LocalTime() override { return time_; }

 private:
  std::deque<Key> keys_;
  TimeOfDay time_{};
  Screen shown_;
  int bells_ = 0;
  int presents_ = 0;
  int suspends_ = 0;
};

// Row 1..25 of the screen as UTF-8 text, code page 437 glyphs mapped to Unicode.
std::string ScreenRow(const Screen& screen, int row);
// Columns [first, last] of a row as UTF-8 text.
std::string ScreenText(const Screen& screen, int row, int first, int last);
// All 25 rows, each ended by a newline.
std::string ScreenDump(const Screen& screen);

}  // namespace qb
