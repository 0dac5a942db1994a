/*
 * Builds archive header bytes for the ARC, LZH and ZIP reader tests, writing each multi-byte field
 * little-endian through Le, and runs real archivers through the shell. Negative numbers come out
 * in two's complement, so tests can make sizes that point back.
 */
#include "reading/archive_fixtures.h"

#include <cstdlib>

namespace qb::test {

namespace {
// Writes the low width bytes of value, lowest first: Le(0x1234, 2) gives 34 12, and Le(-29, 4)
// gives E3 FF FF FF.
std::string Le(std::int64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}
}  // namespace

std::string Le16(HeaderNumber number) { return Le(number.value, 2); }
std::string Le32(HeaderNumber number) { return Le(number.value, 4); }

// The name is cut or NUL-padded to 13 bytes. Marker, method, name, size and the three words make
// 25 bytes, and the second size makes 29.
std::string ArcHeader(std::string_view name13, int method, HeaderNumber size) {
  std::string name(name13.substr(0, 13));
  name.resize(13, '\0');
  std::string header = std::string("\x1a") + static_cast<char>(method) + name + Le32(size);
  header += Le16(0x5d8c) + Le16(0x7345) + Le16(0x1234);  // date, time, check value
  if (method != 1) header += Le32(size);                 // original size
  return header;
}

std::string LzhLevel0Header(std::string_view name, HeaderNumber size) {
  // The first byte counts the header after its first two bytes: for "A.TXT" it is 27, and the
  // whole header is 29 bytes.
  std::string header = std::string(1, static_cast<char>(22 + name.size())) + '\0' + "-lh0-" +
                       Le32(size) + Le32(size) + Le32(0x5d8c7345) + ' ' + '\0' +
                       static_cast<char>(name.size()) + std::string(name) + Le16(0);
  return header;
}

std::string LzhLevel2Header(std::string_view name, HeaderNumber size, int totalSize,
                            std::string_view folder) {
  const std::string common = std::string(1, '\0') + Le16(0);  // CRC extension, size 5
  std::string named = std::string(1, '\x01') + std::string(name);
  std::string padding;
  // The size word, the method, three 4-byte fields, two single bytes, a word, 'U' and the first
  // extension's size word make 26 bytes.
  const int fixed = 26;
  const int plain = fixed + 5 + static_cast<int>(named.size()) + 2 +
                    (folder.empty() ? 0 : static_cast<int>(folder.size()) + 3);
  // The padding and its size word take exactly totalSize minus plain bytes: for "first.txt" and
  // 256, plain is 43, and 210 'p' bytes follow 0x7e.
  if (totalSize > plain)
    padding =
        std::string(1, '\x7e') + std::string(static_cast<std::size_t>(totalSize - plain - 3), 'p');
  std::string header = Le16(0) + "-lh0-" + Le32(size) + Le32(size) + Le32(0x6b1d5973) + ' ' +
                       '\x02' + Le16(0) + 'U' + Le16(5) + common + Le16(named.size() + 2) + named;
  if (!folder.empty()) header += Le16(folder.size() + 3) + '\x02' + std::string(folder);
  if (!padding.empty()) header += Le16(padding.size() + 2) + padding;
  header += Le16(0);
  // The size word, left zero above, gets the whole length once it is known; a length of 256 gives
  // 00 01.
  const std::string total = Le16(header.size());
  header[0] = total[0];
  header[1] = total[1];
  return header;
}

std::string ZipLocalHeader(std::string_view name, HeaderNumber compressed, int flags,
                           HeaderNumber nameLength, HeaderNumber extraLength) {
  // A negative length means the name's own length; any other is written as given, so a header can
  // disagree with its name.
  if (nameLength.value < 0) nameLength = name.size();
  return std::string("PK\x03\x04", 4) + Le16(20) + Le16(flags) + Le16(0) + Le16(0x7345) +
         Le16(0x5d8c) + Le32(0) + Le32(compressed) + Le32(compressed) + Le16(nameLength) +
         Le16(extraLength) + std::string(name);
}

std::string ZipDataDescriptor(HeaderNumber compressed) {
  return std::string("PK\x07\x08", 4) + Le32(0) + Le32(compressed) + Le32(compressed);
}

std::string ZipCentralEntry(std::string_view name, HeaderNumber localOffset,
                            HeaderNumber compressed, int flags) {
  return std::string("PK\x01\x02", 4) + Le16(0x031e) + Le16(20) + Le16(flags) + Le16(0) +
         Le16(0x7345) + Le16(0x5d8c) + Le32(0) + Le32(compressed) + Le32(compressed) +
         Le16(name.size()) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(localOffset) +
         std::string(name);
}

std::string ZipEndRecord(int entries, HeaderNumber directorySize, HeaderNumber directoryOffset) {
  return std::string("PK\x05\x06", 4) + Le16(0) + Le16(0) + Le16(entries) + Le16(entries) +
         Le32(directorySize) + Le32(directoryOffset) + Le16(0);
}

int RunIn(const std::string& folder, const std::string& command) {
  const std::string line = "cd '" + folder + "' && (" + command + ") </dev/null >/dev/null 2>&1";
  return std::system(line.c_str());
}

}  // namespace qb::test
