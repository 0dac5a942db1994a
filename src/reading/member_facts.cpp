/*
 * Turns one archive header window into MemberFacts, choosing a reader for ARC/PAK, LZH or ZIP by
 * archive kind. Each reader takes fields at fixed offsets through the window helpers; a field past
 * the window's end reads as 0, or leaves the CRC empty. Stored names are converted from code page
 * 437, except a ZIP name that is flagged as UTF-8 and really is UTF-8. Method numbers or text are
 * mapped to names. For LZH level 1, the compressed size is reduced by the extension headers it
 * counts in.
 */
#include "reading/member_facts.h"

#include "platform/cp437.h"
#include "platform/fat_dir.h"
#include "platform/short_names.h"
#include "reading/arc_header.h"
#include "reading/archive_reader.h"
#include "reading/archive_window.h"
#include "reading/lzh_header.h"
#include "reading/zip_header.h"

namespace qb {

namespace {

// General-purpose flag bit 11 marks the name as UTF-8.
constexpr std::uint16_t kZipUtf8Flag = 0x0800;

std::string ZipMethod(std::uint32_t method) {
  switch (method) {
    case 0: return "store";
    case 1: return "shrink";
    case 2:
    case 3:
    case 4:
    case 5: return "reduce";
    case 6: return "implode";
    case 8: return "deflate";
    case 9: return "deflate64";
    case 12: return "bzip2";
    case 14: return "lzma";
    case 93: return "zstd";
    case 95: return "xz";
    case 98: return "ppmd";
    // Unknown numbers keep their number; for example, 7 gives "method 7".
    default: return "method " + std::to_string(method);
  }
}

std::string ArcMethod(int method) {
  switch (method) {
    case 1:
    case 2: return "store";
    case 3: return "pack";
    case 4: return "squeeze";
    case 5:
    case 6:
    case 7:
    case 8: return "crunch";
    case 9: return "squash";
    case 10: return "crush";
    case 11: return "distill";
    default: return "method " + std::to_string(method);
  }
}

// A field that lies past the window's end reads as 0, so a cut header gives zeros instead of a
// failure.
std::uint32_t Unsigned(std::string_view window, std::size_t at, std::size_t width) {
  return WindowUnsigned(window, at, width).value_or(0);
}

std::uint16_t Word(std::string_view window, std::size_t at) {
  return WindowWord(window, at).value_or(0);
}

MemberFacts ZipFacts(std::string_view window) {
  // A central entry holds the local header's fields two bytes further on.
  const std::size_t shift = IsZipCentralEntry(window) ? 2 : 0;
  const std::size_t nameAt = shift != 0 ? kZipCentralFixed : 30;
  MemberFacts facts;
  const std::uint16_t flags = Word(window, 6 + shift);
  facts.method = ZipMethod(Word(window, 8 + shift));
  facts.time = Word(window, 10 + shift);
  facts.date = Word(window, 12 + shift);
  if (const auto crc = WindowUnsigned(window, 14 + shift, 4)) facts.headerCrc = *crc;
  facts.compressedSize = Unsigned(window, 18 + shift, 4);
  facts.size = Unsigned(window, 22 + shift, 4);
  const std::size_t length = Word(window, 26 + shift);
  const std::string_view name =
      window.size() > nameAt ? window.substr(nameAt, length) : std::string_view{};
  // The UTF-8 flag is honoured only when the bytes really are UTF-8; any other name goes through
  // the code page 437 conversion.
  facts.storedPath =
      (flags & kZipUtf8Flag) != 0 && IsUtf8Text(name) ? std::string(name) : Cp437ToUtf8(name);
  return facts;
}

MemberFacts ArcFacts(std::string_view window) {
  MemberFacts facts;
  const int method = WindowByte(window, 1).value_or(0);
  facts.method = ArcMethod(method);
  facts.storedPath = Cp437ToUtf8(ArcMemberName(window).text);
  facts.compressedSize = Unsigned(window, 15, 4);
  facts.date = Word(window, 19);
  facts.time = Word(window, 21);
  if (const auto crc = WindowWord(window, 23)) facts.headerCrc = *crc;
  // The old header form has no original size: nothing was packed.
  facts.size = method == 1 ? facts.compressedSize : Unsigned(window, 25, 4);
  return facts;
}

// The bytes of level 1's extension headers, which its size counts in.
std::uint32_t Level1Extensions(std::string_view window) {
  const auto nameLength = static_cast<std::size_t>(WindowByte(window, 21).value_or(0));
  // The first extension size word follows the name, its CRC and its OS byte; with an 8-byte name
  // it sits at 22 + 8 + 3 = 33.
  std::size_t at = 22 + nameLength + 3;
  std::uint32_t total = 0;
  auto size = WindowWord(window, at);
  // Each header is at least 3 bytes and must fit inside the window, so the scan always ends; for
  // example, sizes 10 and 5 followed by 0 give 15.
  while (size && *size >= 3 && at + *size <= window.size()) {
    total += *size;
    at += *size;
    size = WindowWord(window, at);
  }
  return total;
}

MemberFacts LzhFacts(std::string_view window) {
  MemberFacts facts;
  // Three bytes from offset 3 give the text between the dashes; "-lh5-" gives "lh5".
  const std::string_view method = window.size() > 7 ? window.substr(3, 3) : std::string_view{};
  facts.method = Cp437ToUtf8(method);
  facts.storedPath = Cp437ToUtf8(LzhMemberName(window).text);
  facts.compressedSize = Unsigned(window, 7, 4);
  facts.size = Unsigned(window, 11, 4);
  const int level = WindowByte(window, 20).value_or(0);
  if (level == 2) {
    std::uint32_t date = 0;
    std::uint32_t time = 0;
    ToDosTime(FileTime{Unsigned(window, 15, 4), 0}, date, time);
    facts.date = static_cast<std::uint16_t>(date);
    facts.time = static_cast<std::uint16_t>(time);
    if (const auto crc = WindowWord(window, 21)) facts.headerCrc = *crc;
    return facts;
  }
  facts.time = Word(window, 15);
  facts.date = Word(window, 17);
  // The CRC follows the name directly; an 8-byte name puts it at 30.
  const std::size_t crcAt = 22 + static_cast<std::size_t>(WindowByte(window, 21).value_or(0));
  if (const auto crc = WindowWord(window, crcAt)) facts.headerCrc = *crc;
  if (level == 1) {
    const std::uint32_t extensions = Level1Extensions(window);
    // The result is clamped to 0 instead of wrapping around; for example, a stored 1000 with 24
    // extension bytes gives 976.
    facts.compressedSize =
        facts.compressedSize >= extensions ? facts.compressedSize - extensions : 0;
  }
  return facts;
}

}  // namespace

// An unknown kind gives default facts: empty path and method, zero sizes and no CRC.
MemberFacts ReadMemberFacts(int kind, std::string_view window) {
  switch (kind) {
    case archive::kArcOrPak: return ArcFacts(window);
    case archive::kLzh: return LzhFacts(window);
    case archive::kZip: return ZipFacts(window);
    default: return MemberFacts{};
  }
}

}  // namespace qb
