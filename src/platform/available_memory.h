// How much memory the program may still take, for the commands that check
// before they build large tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qb {

// Bytes the system says it can still give without swapping (MemAvailable of
// /proc/meminfo); -1 when it does not say.
std::int64_t AvailableMemory();

// The MemAvailable figure of a /proc/meminfo text in bytes; -1 when the text
// has no readable one.
std::int64_t ParseMemAvailable(std::string_view meminfo);

// While alive, AvailableMemory answers the given figure instead of asking
// the system: a test sets a small one to see a command refuse.
class AvailableMemoryOverride {
 public:
  explicit AvailableMemoryOverride(std::int64_t bytes);
  ~AvailableMemoryOverride();
  AvailableMemoryOverride(const AvailableMemoryOverride&) = delete;
  AvailableMemoryOverride& operator=(const AvailableMemoryOverride&) = delete;

 private:
  std::optional<std::int64_t> previous_;
};

}  // namespace qb
