// ZIP headers. A local file header ("PK",3,4): flags at offset 6, the 32-bit
// compressed size at 18, name length at 26, extra field length at 28, the
// name from 30; its data follows the name and extra field. A central
// directory entry ("PK",1,2): compressed size at 20, name, extra and comment
// lengths at 28, 30 and 32, the local header's offset at 42, the name from 46.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "reading/archive_window.h"

namespace qb {

inline constexpr std::string_view kZipLocalSignature{"PK\x03\x04", 4};
inline constexpr std::string_view kZipCentralSignature{"PK\x01\x02", 4};
inline constexpr std::string_view kZipEndSignature{"PK\x05\x06", 4};
inline constexpr std::size_t kZipCentralFixed = 46;

bool IsZipLocalHeader(std::string_view window);
bool IsZipCentralEntry(std::string_view window);
// The sizes of this local header's member follow its data (flag bit 3), so
// the header cannot tell where the next one starts.
bool ZipSizesFollowData(std::string_view window);
// The name's length is the low byte of the stored 16-bit length.
HeaderName ZipMemberName(std::string_view window);
// From a local header whose sizes it holds, or from a central directory entry
// to the entry after it.
std::optional<std::int32_t> ZipNextHeader(std::string_view window, std::int32_t position);
// The 0-based offset of the member's local header, from a central entry.
std::optional<std::uint32_t> ZipLocalOffset(std::string_view centralEntry);

}  // namespace qb
