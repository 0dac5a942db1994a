// ARC and PAK member headers (one format): mark 26, method byte, a 13-byte
// NUL-ended name at offset 2, the 32-bit compressed size at offset 15. Method
// 0 marks the end of the archive; method 1 is the old 25-byte header form,
// every other method the full 29-byte form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "reading/archive_window.h"

namespace qb {

// The window starts a member header (mark 26, not the end mark).
bool ArcHeaderPasses(std::string_view window);
HeaderName ArcMemberName(std::string_view window);
std::optional<std::int32_t> ArcNextHeader(std::string_view window, std::int32_t position);

}  // namespace qb
