// A headless terminal on which a test acts at chosen moments: swaps a
// diskette or looks at the screen just before the program reads a key.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/headless_terminal.h"

namespace qb::test {

// A headless terminal that runs actions just before given keys are read and
// keeps every screen it was shown.
class StepTerminal : public HeadlessTerminal {
 public:
  // Runs action when the program reads the next key scripted after this call.
  void Then(std::function<void()> action) {
    actions_.emplace(delivered_ + pending_keys(), std::move(action));
  }
  std::optional<Key> ReadKey(int timeout_ms) override {
    if (pending_keys() > 0) {
      auto [first, last] = actions_.equal_range(delivered_);
      for (auto it = first; it != last; ++it) it->second();
      actions_.erase(first, last);
    }
    std::optional<Key> key = HeadlessTerminal::ReadKey(timeout_ms);
    if (key) ++delivered_;
    return key;
  }
  void Present(Screen& screen) override {
    HeadlessTerminal::Present(screen);
    shown.push_back(screen);
  }

  std::vector<Screen> shown;

 private:
  std::multimap<std::size_t, std::function<void()>> actions_;
  std::size_t delivered_ = 0;
};

}  // namespace qb::test
