// The screen and keyboard services over a Terminal: the cell screen, key input,
// lock keys, the menu-line clock and the line editor's options.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/clock_text.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace qb {

struct EditorOptions {
  int padChar = 95;
  int exitOnSpecialKeys = 0;
  int beepOnReject = 0;
  int beepOnFull = 0;
  int editWriteMode = 0;
  int startColumn = 0;
  int acceptWhenFull = 0;
  int forceUpper = 0;
  int tabMask = 0;
  friend bool operator==(const EditorOptions&, const EditorOptions&) = default;
};

struct ClockSettings {
  ClockLayout layout{};
  int refresh = 9;
  int row = 1;
  int column = 0;  // 0 = right-aligned
  std::uint8_t attribute = 7;
  int writeMode = 1;
};

struct LockKeys {
  bool insert = false;
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

class Console {
 public:
  explicit Console(Terminal& terminal);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Terminal& terminal() { return terminal_; }

  // Sends what changed on the screen to the terminal.
  void Present();

  // Never waits: (0, 0) when no key is waiting.
  Key PollKey();
  // Waits for a key without using the processor, keeping the clock current.
  // While idle work is set, the wait does a slice of it whenever no key is
  // waiting, and returns kKeyWorkDone once the work has ended.
  Key WaitKey();
  void FlushKeyboard();

  // The warning sound before error messages and for refused keys.
  void Warn();
  // The console bell of the line editor.
  void Bell();

  LockKeys GetLockKeys() const { return locks_; }
  void SetLockKeys(bool insert, bool caps, bool num, bool scroll);

  void SetupClock(int hours24, int seconds, int refresh, int row, int column, int attribute,
                  int writeMode);
  void SwitchClock(bool on);
  bool clockRunning() const { return clockRunning_; }
  const ClockSettings& clock() const { return clock_; }
  // Draws the current time into the clock cells when the clock runs.
  void DrawClock();

  EditorOptions& editorOptions() { return editor_; }
  void SetEditorOptions(std::string_view padText, int exitOnSpecialKeys, int beepOnReject,
                        int beepOnFull, int editWriteMode);
  void SetEditorStart(int startColumn, int acceptWhenFull);
  EditorOptions GetEditorOptions() const { return editor_; }

  // Work done while the program waits for a key (the index of the shelf of
  // diskettes), a short slice at a time: work() does one slice and returns
  // true while more remains. Between slices a wait looks for a key, so keys
  // are taken at once; the wait during which the work ends returns
  // kKeyWorkDone and clears it, so that the one waiting can show what it
  // found. An empty function clears it.
  void SetIdleWork(std::function<bool()> work) { idleWork_ = std::move(work); }
  bool idleWorkSet() const { return static_cast<bool>(idleWork_); }

  // Hands the terminal to a child program (DOS Shell) and takes it back.
  void Suspend();
  void Resume();

 private:
  Key Deliver(Key key);

  Terminal& terminal_;
  Screen screen_;
  LockKeys locks_;
  ClockSettings clock_;
  int clockStartColumn_ = 0;
  bool clockRunning_ = false;
  EditorOptions editor_;
  std::function<bool()> idleWork_;
};

}  // namespace qb
