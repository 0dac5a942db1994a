// What a member's archive header says beyond its name: the stored path and
// name uncut, both sizes, the method, the DOS date and time, and the CRC the
// header holds (CRC-32 in ZIP, CRC-16 in ARC, PAK and LZH).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

struct MemberFacts {
  // As stored (UTF-8; a name in the archive's code page 437 converted), its
  // folders joined with "/" in ZIP and "\" in LZH as the formats write them.
  std::string storedPath;
  std::uint32_t size = 0;  // original
  std::uint32_t compressedSize = 0;
  std::string method;  // "store", "deflate", "lh5", "crunched"...
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::optional<std::uint32_t> headerCrc;
  bool operator==(const MemberFacts&) const = default;
};

// The facts of the header in window (read from its first byte; a header cut
// short gives what lies inside). kind is archive::kArcOrPak, kLzh or kZip;
// for ZIP the window may be a local header or a central directory entry.
MemberFacts ReadMemberFacts(int kind, std::string_view window);

}  // namespace qb
