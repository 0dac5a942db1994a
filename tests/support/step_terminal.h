// A headless terminal on which a test acts at chosen moments: swaps a
// diskette or looks at the screen just before the program reads a key, or
// when a screen shows a given text.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_terminal.h"

namespace qb::test {

// A headless terminal that runs actions just before given keys are read and
// keeps every screen it was shown.
class StepTerminal : public HeadlessTerminal {
 public:
  // Runs action when the program reads the next key scripted after this call.
  void Then(std::function<void()> action) {
    actions_.emplace(delivered_ + pendingKeys(), std::move(action));
  }
  std::optional<Key> ReadKey(int timeoutMs) override {
    if (pendingKeys() > 0) {
      auto [first, last] = actions_.equal_range(delivered_);
      for (auto it = first; it != last; ++it) it->second();
      actions_.erase(first, last);
    }
    std::optional<Key> key = HeadlessTerminal::ReadKey(timeoutMs);
    if (key) ++delivered_;
    return key;
  }
  // Runs action once, the first time a screen showing text is presented
  // (a moment in the middle of a command that reads no key).
  void WhenShown(std::string text, std::function<void()> action) {
    when_shown_.push_back({std::move(text), std::move(action)});
  }
  void Present(Screen& screen) override {
    HeadlessTerminal::Present(screen);
    shown.push_back(screen);
    if (when_shown_.empty()) return;
    const std::string dump = ScreenDump(screen);
    for (auto it = when_shown_.begin(); it != when_shown_.end();) {
      if (dump.find(it->first) == std::string::npos) {
        ++it;
        continue;
      }
      const std::function<void()> action = std::move(it->second);
      it = when_shown_.erase(it);
      action();
    }
  }

  std::vector<Screen> shown;

 private:
  std::multimap<std::size_t, std::function<void()>> actions_;
  std::vector<std::pair<std::string, std::function<void()>>> when_shown_;
  std::size_t delivered_ = 0;
};

}  // namespace qb::test
