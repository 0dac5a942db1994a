/*
 * Reports how much memory the system can still give. A test override comes first, then
 * MemAvailable from /proc/meminfo, then free physical pages times the page size.
 */
#include "query/available_memory.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qb {

namespace {

// Set by SetAvailableMemoryOverride; while it holds a value, AvailableMemory returns it without
// asking the system.
std::optional<std::int64_t> g_override;

// The "MemAvailable:" line of /proc/meminfo in bytes, or -1.
std::int64_t MemAvailableFromProc() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    std::int64_t kilobytes = -1;
    // Lines without a number as their second field are skipped; the figure is in kilobytes, so
    // 2048 becomes 2097152 bytes.
    if (fields >> key >> kilobytes && key == "MemAvailable:" && kilobytes >= 0)
      return kilobytes * 1024;
  }
  return -1;
}

}  // namespace

std::int64_t AvailableMemory() {
  if (g_override) return *g_override;
  if (const std::int64_t bytes = MemAvailableFromProc(); bytes >= 0) return bytes;
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // Nothing to go by: let the allocation itself decide.
  if (pages < 0 || pageSize < 0) return std::numeric_limits<std::int64_t>::max();
  return std::int64_t{pages} * pageSize;
}

void SetAvailableMemoryOverride(std::optional<std::int64_t> bytes) { g_override = bytes; }

}  // namespace qb
