// LZH member headers. Levels 0 and 1: header size h (bytes after the first
// two) in byte 0, method text such as -lh5- at offset 2, the 32-bit
// compressed size at offset 7 (level 1: including its extension headers), the
// level at offset 20, the name length at 21 and the name from 22; a 0 byte
// ends the archive. Level 2: the whole header's size in a 16-bit word at
// offset 0, the name in an extension header (type 1) of the chain whose first
// size word is at offset 24.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "scan/archive_window.h"

namespace qb {

// The method text's "-" is in place, whatever the level.
bool LzhMethodInPlace(std::string_view window);
// A member header: the method text in place and not the end mark.
bool LzhHeaderPasses(std::string_view window);
HeaderName LzhMemberName(std::string_view window);
std::optional<std::int32_t> LzhNextHeader(std::string_view window, std::int32_t position);

}  // namespace qb
