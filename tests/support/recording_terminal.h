// The headless terminal the session tests run on: it keeps every screen it
// was shown and every wait for a key, and lets a test act at chosen moments
// (swap a diskette, look at the screen) just before the program reads a key,
// or when a screen shows a given text.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "support/headless_terminal.h"

namespace qb::test {

class RecordingTerminal : public HeadlessTerminal {
 public:
  // The screen as it was shown at a wait for a key, and whether the clock ran.
  struct Wait {
    Screen screen;
    bool clockRunning = false;
  };

  // Runs action when the program reads the next key scripted after this call.
  void Then(std::function<void()> action) {
    actions_.emplace(delivered_ + pendingKeys(), std::move(action));
  }
  // Runs action once, the first time a screen showing text is presented
  // (a moment in the middle of a command that reads no key).
  void WhenShown(std::string text, std::function<void()> action) {
    whenShown_.push_back({std::move(text), std::move(action)});
  }

  std::optional<Key> ReadKey(int timeoutMs) override {
    // Scripted keys can stand for keys typed at the waits alone: a look for
    // a key meanwhile (while the printer is fed) then finds none, as when
    // the user types nothing.
    if (timeoutMs == 0 && !pollsFindKeys) return std::nullopt;
    if (timeoutMs == 0 && quietPolls > 0) {
      --quietPolls;
      return std::nullopt;
    }
    if (timeoutMs != 0) waits.push_back({lastPresented(), console && console->clockRunning()});
    if (pendingKeys() > 0) {
      auto [first, last] = actions_.equal_range(delivered_);
      for (auto it = first; it != last; ++it) it->second();
      actions_.erase(first, last);
    }
    std::optional<Key> key = HeadlessTerminal::ReadKey(timeoutMs);
    if (key) ++delivered_;
    return key;
  }

  void Present(Screen& screen) override {
    HeadlessTerminal::Present(screen);
    shown.push_back(screen);
    if (whenShown_.empty()) return;
    const std::string dump = ScreenDump(screen);
    for (auto it = whenShown_.begin(); it != whenShown_.end();) {
      if (dump.find(it->first) == std::string::npos) {
        ++it;
        continue;
      }
      const std::function<void()> action = std::move(it->second);
      it = whenShown_.erase(it);
      action();
    }
  }

  // Every screen presented, and every wait for a key.
  std::vector<Screen> shown;
  std::vector<Wait> waits;
  // The console whose clock the waits record; none: the clock never runs.
  Console* console = nullptr;
  // False: a look for a key that does not wait finds none.
  bool pollsFindKeys = true;
  // Looks for a key that do not wait and find none before any finds one
  // (keys typed a moment after a prompt showed).
  int quietPolls = 0;

 private:
  std::multimap<std::size_t, std::function<void()>> actions_;
  std::vector<std::pair<std::string, std::function<void()>>> whenShown_;
  std::size_t delivered_ = 0;
};

}  // namespace qb::test
