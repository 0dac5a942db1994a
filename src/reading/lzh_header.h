// LZH member headers. Levels 0 and 1: header size h (bytes after the first
// two) in byte 0, method text such as -lh5- at offset 2, the 32-bit
// compressed size at offset 7 (level 1: including its extension headers), the
// level at offset 20, the name length at 21 and the name from 22; a 0 byte
// ends the archive. Level 1 goes on after the name with a 16-bit CRC, an OS
// byte and the first extension header's size word. Level 2: the whole
// header's size in a 16-bit word at offset 0 and the first extension size
// word at offset 24. Extension headers hold a type byte, their data and the
// next one's size word; type 1 is the file name, type 2 the folder path with
// 0xFF between its parts. A folder's own entry has the method -lhd-.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "reading/archive_window.h"

namespace qb {

// The method text's "-" is in place, whatever the level.
bool LzhMethodInPlace(std::string_view window);
// A member header: the method text in place and not the end mark.
bool LzhHeaderPasses(std::string_view window);
// The entry of a folder, which is no member of its own.
bool LzhFolderEntry(std::string_view window);
// The member's path and name joined with "\": level 0's name field as it is
// stored; levels 1 and 2 from the folder and file-name extension headers, so
// every level gives one archive the same names.
HeaderName LzhMemberName(std::string_view window);
std::optional<std::int32_t> LzhNextHeader(std::string_view window, std::int32_t position);

}  // namespace qb
