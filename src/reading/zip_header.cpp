/*
 * Recognizes ZIP local headers and central directory entries by their signatures. From either one
 * it reads the member name and the position of the next header, and from a central entry it reads
 * the local header's offset. When a needed field lies past a short window, the position readers
 * return nothing.
 */
#include "reading/zip_header.h"

#include "platform/positions.h"

namespace qb {

namespace {
constexpr std::size_t kLocalFixed = 30;
// Bit 3 of the general-purpose flag word at offset 6.
constexpr std::uint16_t kSizesFollowDataFlag = 8;
}  // namespace

bool IsZipLocalHeader(std::string_view window) {
  return WindowStartsWith(window, kZipLocalSignature);
}

bool IsZipCentralEntry(std::string_view window) {
  return WindowStartsWith(window, kZipCentralSignature);
}

bool ZipSizesFollowData(std::string_view window) {
  return IsZipLocalHeader(window) &&
         (WindowWord(window, 6).value_or(0) & kSizesFollowDataFlag) != 0;
}

HeaderName ZipMemberName(std::string_view window) {
  const bool central = IsZipCentralEntry(window);
  const std::size_t lengthAt = central ? 28 : 26;
  const std::size_t nameAt = central ? kZipCentralFixed : kLocalFixed;
  // For example, a stored length of 300 gives 44.
  const int length = WindowByte(window, lengthAt).value_or(0);
  const std::string_view text =
      window.size() > nameAt ? window.substr(nameAt, OffsetOf(length)) : std::string_view{};
  return HeaderName{std::string(text), length};
}

std::optional<std::int32_t> ZipNextHeader(std::string_view window, std::int32_t position) {
  if (IsZipCentralEntry(window)) {
    const auto name = WindowInt16(window, 28);
    const auto extra = WindowInt16(window, 30);
    const auto comment = WindowInt16(window, 32);
    if (!name || !extra || !comment) return std::nullopt;
    // The next entry follows the 46 fixed bytes and the entry's name, extra field and comment.
    return ForwardPosition(position, kZipCentralFixed, {*name, *extra, *comment});
  }
  const auto size = WindowInt32(window, 18);
  const auto name = WindowInt16(window, 26);
  const auto extra = WindowInt16(window, 28);
  if (!size || !name || !extra) return std::nullopt;
  // A local header is followed by its name, its extra field and then its compressed data, which
  // the next header comes after.
  return ForwardPosition(position, kLocalFixed, {*name, *extra, *size});
}

// The offset is read from position 42 of the central entry and is 0-based.
std::optional<std::uint32_t> ZipLocalOffset(std::string_view centralEntry) {
  return WindowUnsigned(centralEntry, 42, 4);
}

}  // namespace qb
