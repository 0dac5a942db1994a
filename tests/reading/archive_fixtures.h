// Builders for hand-made archive bytes, and a way to run the real archivers,
// for the archive reader tests.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::test {

// A number for a header field, taken from whatever integer type a test
// computes it in (sizes of strings, offsets, counts).
struct HeaderNumber {
  template <std::integral T>
  HeaderNumber(T number) : value(static_cast<std::int64_t>(number)) {}  // NOLINT
  std::int64_t value;
};

std::string Le16(HeaderNumber number);
std::string Le32(HeaderNumber number);

// A full (29-byte) ARC header, or the old 25-byte form for method 1.
std::string ArcHeader(std::string_view name13, int method, HeaderNumber size);
inline constexpr std::string_view kArcEnd{"\x1a\x00", 2};

// A level-0 LZH header (h = 22 + name length) and the end mark.
std::string LzhLevel0Header(std::string_view name, HeaderNumber size);
// A level-2 LZH header with the name in its extension header; padded with an
// unknown extension to total_size when that is given; with a folder extension
// holding folder's bytes after the name when folder is not empty.
std::string LzhLevel2Header(std::string_view name, HeaderNumber size, int totalSize = 0,
                            std::string_view folder = {});

// ZIP local header; flags bit 3 says the sizes follow the data.
std::string ZipLocalHeader(std::string_view name, HeaderNumber compressed, int flags = 0,
                           HeaderNumber nameLength = -1, HeaderNumber extraLength = 0);
std::string ZipDataDescriptor(HeaderNumber compressed);
std::string ZipCentralEntry(std::string_view name, HeaderNumber localOffset,
                            HeaderNumber compressed, int flags = 0);
std::string ZipEndRecord(int entries, HeaderNumber directorySize, HeaderNumber directoryOffset);

// Runs a shell command inside the folder with no input; its exit status.
int RunIn(const std::string& folder, const std::string& command);

}  // namespace qb::test
