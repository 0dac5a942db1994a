#include "platform/available_memory.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/file.h"

namespace qb {

namespace {

std::optional<std::int64_t>& Override() {
  static std::optional<std::int64_t> figure;
  return figure;
}

}  // namespace

std::int64_t ParseMemAvailable(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  // The key must start a line, so that no other field's tail is taken for it.
  while ((at = meminfo.find(kKey, at)) != std::string_view::npos) {
    if (at == 0 || meminfo[at - 1] == '\n') break;
    at += kKey.size();
  }
  if (at == std::string_view::npos) return -1;
  std::string_view rest = meminfo.substr(at + kKey.size());
  const std::size_t digits = rest.find_first_not_of(' ');
  if (digits == std::string_view::npos) return -1;
  rest.remove_prefix(digits);
  std::int64_t kilobytes = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
  if (ec != std::errc() || end == rest.data() || kilobytes < 0) return -1;
  // The kernel gives kB; the unit is checked so that a changed format is not misread.
  if (std::string_view(end, static_cast<std::size_t>(rest.data() + rest.size() - end))
          .substr(0, 3) != " kB")
    return -1;
  if (kilobytes > std::numeric_limits<std::int64_t>::max() / 1024) return -1;
  return kilobytes * 1024;
}

std::int64_t AvailableMemory() {
  if (Override()) return *Override();
  File file;
  if (file.Open("/proc/meminfo", File::Mode::kRead) != 0) return -1;
  // /proc files have no size; read what one read gives (the key is near the top).
  std::string text(8192, '\0');
  std::size_t count = 0;
  if (file.ReadSomeAt(0, text.data(), text.size(), count) != 0) return -1;
  text.resize(count);
  return ParseMemAvailable(text);
}

AvailableMemoryOverride::AvailableMemoryOverride(std::int64_t bytes) : previous_(Override()) {
  Override() = bytes;
}

AvailableMemoryOverride::~AvailableMemoryOverride() { Override() = previous_; }

}  // namespace qb
