// How much memory the system can still give a command that builds a large
// in-memory table, so it can refuse before it allocates.
#pragma once

#include <cstdint>
#include <optional>

namespace qb {

// Bytes the system can still hand out: MemAvailable from /proc/meminfo, or
// the free physical pages when that cannot be read.
std::int64_t AvailableMemory();

// Makes AvailableMemory() give this figure instead of the system's, so a
// test can show a refusal; std::nullopt gives the system's figure back.
void SetAvailableMemoryOverride(std::optional<std::int64_t> bytes);

}  // namespace qb
