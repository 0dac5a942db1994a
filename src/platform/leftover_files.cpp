#include "platform/leftover_files.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace qb {

namespace {

// Plain static storage the signal handler reads: a name is written whole
// before its slot is marked in use, and the mark is lock-free.
struct Slot {
  std::atomic<bool> used{false};
  std::array<char, PATH_MAX> path{};
};
constexpr std::size_t kSlots = 16;
std::array<Slot, kSlots> gSlots;
std::mutex gTaking;  // between threads; the handler never takes it

static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

int KeepLeftoverName(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  const std::lock_guard lock(gTaking);
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = gSlots[i];
    if (slot.used.load()) continue;
    std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
    slot.used.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetLeftoverName(int mark) {
  if (mark < 0 || static_cast<std::size_t>(mark) >= kSlots) return;
  const std::lock_guard lock(gTaking);
  gSlots[static_cast<std::size_t>(mark)].used.store(false);
}

void RemoveLeftoverFiles() {
  for (Slot& slot : gSlots) {
    if (slot.used.exchange(false)) ::unlink(slot.path.data());
  }
}

}  // namespace qb
