#include "platform/console.h"

#include <algorithm>
#include <chrono>

namespace qb {

namespace {

// How long a wait for a key may last while the clock runs: until just after
// the next whole second, when its text changes, so that waiting wakes the
// program once a second. The margin lets the seconds of time() (which may
// lag the exact clock by a timer tick) have moved on.
int ClockWaitMs() {
  constexpr int kMarginMs = 30;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
  return static_cast<int>(1000 - intoSecond) + kMarginMs;
}

}  // namespace

Console::Console(Terminal& terminal) : terminal_(terminal) {}

void Console::Present() { terminal_.Present(screen_); }

Key Console::Deliver(Key key) {
  // The keyboard toggles Insert itself, as the PC's BIOS does.
  if (key == Extended(scan::kInsert)) locks_.insert = !locks_.insert;
  return key;
}

Key Console::PollKey() {
  // A program that polls sees its screen shown, as it would on screen memory.
  Present();
  if (auto key = terminal_.ReadKey(0)) return Deliver(*key);
  return Key{};
}

Key Console::WaitKey() {
  for (;;) {
    DrawClock();
    Present();
    if (idleWork_) {
      if (auto key = terminal_.ReadKey(0)) return Deliver(*key);
      if (idleWork_()) continue;
      idleWork_ = nullptr;
      return kKeyWorkDone;
    }
    if (auto key = terminal_.ReadKey(clockRunning_ ? ClockWaitMs() : -1)) return Deliver(*key);
  }
}

void Console::FlushKeyboard() { terminal_.DiscardInput(); }

void Console::Warn() { terminal_.Bell(); }
void Console::Bell() { terminal_.Bell(); }

void Console::SetLockKeys(bool insert, bool caps, bool num, bool scroll) {
  locks_ = LockKeys{insert, caps, num, scroll};
}

void Console::SetupClock(int hours24, int seconds, int refresh, int row, int column, int attribute,
                         int writeMode) {
  clock_.layout = ClockLayout{hours24 != 0, seconds != 0};
  clock_.refresh = refresh == 0 ? 9 : std::min(refresh, 255);
  if (row == 0 && column == 0) row = 1;
  clock_.row = row;
  clock_.column = column;
  clock_.attribute = static_cast<std::uint8_t>(attribute);
  clock_.writeMode = writeMode;
}

void Console::SwitchClock(bool on) {
  if (on == clockRunning_) return;
  if (on) {
    clockStartColumn_ = clock_.column == 0 ? kScreenColumns - clock_.layout.Width() : clock_.column;
    clockRunning_ = true;
    DrawClock();
  } else {
    clockRunning_ = false;
    WriteText(screen_, std::string(static_cast<std::size_t>(clock_.layout.Width()), ' '),
              clock_.row, clockStartColumn_, clock_.attribute);
  }
}

void Console::DrawClock() {
  if (!clockRunning_) return;
  const TimeOfDay now = terminal_.LocalTime();
  WriteText(screen_, ClockText(TicksAt(now.hour, now.minute, now.second), clock_.layout),
            clock_.row, clockStartColumn_, clock_.attribute);
}

void Console::SetEditorOptions(std::string_view padText, int exitOnSpecialKeys, int beepOnReject,
                               int beepOnFull, int editWriteMode) {
  editor_.padChar = padText.empty() ? 95 : static_cast<std::uint8_t>(padText.front());
  editor_.exitOnSpecialKeys = exitOnSpecialKeys;
  editor_.beepOnReject = beepOnReject;
  editor_.beepOnFull = beepOnFull;
  editor_.editWriteMode = editWriteMode;
}

void Console::SetEditorStart(int startColumn, int acceptWhenFull) {
  editor_.startColumn = startColumn;
  editor_.acceptWhenFull = acceptWhenFull;
}

void Console::Suspend() { terminal_.Suspend(); }

void Console::Resume() {
  terminal_.Resume(screen_);
  screen_.MarkAllDamaged();
  Present();
}

}  // namespace qb
