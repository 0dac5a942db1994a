#include "reading/lzh_header.h"

#include <algorithm>

#include "platform/positions.h"

namespace qb {

namespace {
constexpr std::size_t kMethodOffset = 2;
constexpr std::string_view kFolderMethod = "-lhd-";
constexpr std::size_t kSizeOffset = 7;
constexpr std::size_t kLevelOffset = 20;
constexpr std::size_t kNameLengthOffset = 21;
constexpr std::size_t kNameOffset = 22;
// Level 1: after the name come its CRC and OS byte, then the size word.
constexpr std::size_t kLevel1ExtensionAfterName = 3;
constexpr std::size_t kLevel2FirstExtensionSize = 24;
constexpr int kFileNameExtension = 1;
constexpr int kFolderExtension = 2;
constexpr char kStoredSeparator = '\xFF';
// An extension header holds its type byte and the next header's size word.
constexpr std::uint16_t kExtensionMinimum = 3;

int Level(std::string_view window) {
  return LzhMethodInPlace(window) ? WindowByte(window, kLevelOffset).value_or(0) : 0;
}

bool IsLevel2(std::string_view window) { return Level(window) == 2; }

// The name field of the fixed part (levels 0 and 1).
HeaderName FixedName(std::string_view window) {
  const int length = WindowByte(window, kNameLengthOffset).value_or(0);
  const std::string_view text = window.size() > kNameOffset
                                    ? window.substr(kNameOffset, OffsetOf(length))
                                    : std::string_view{};
  return HeaderName{std::string(text), length};
}

struct ExtensionNames {
  std::optional<HeaderName> fileName;
  std::optional<HeaderName> folder;
};

ExtensionNames ReadExtensions(std::string_view window, std::size_t firstSize) {
  ExtensionNames found;
  std::size_t at = firstSize + 2;
  auto size = WindowWord(window, firstSize);
  // Every header moves the scan on by at least kExtensionMinimum, so the
  // chain ends at the window's end whatever the sizes say.
  while (size && *size >= kExtensionMinimum && at < window.size()) {
    const std::size_t length = *size - kExtensionMinimum;
    HeaderName field{std::string(window.substr(at + 1).substr(0, length)),
                     static_cast<int>(length)};
    const int type = WindowByte(window, at).value_or(0);
    if (type == kFileNameExtension && !found.fileName) found.fileName = std::move(field);
    if (type == kFolderExtension && !found.folder) found.folder = std::move(field);
    at += *size;
    size = WindowWord(window, at - 2);
  }
  return found;
}

// folder\name, the folder's parts joined with "\" as in a DOS path.
HeaderName Joined(const std::optional<HeaderName>& folder, const HeaderName& name) {
  if (!folder || folder->length <= 0) return name;
  std::string text = folder->text;
  std::replace(text.begin(), text.end(), kStoredSeparator, '\\');
  int length = folder->length;
  const bool whole = static_cast<int>(text.size()) == length;
  // Only a folder read to its end can be followed by the name.
  if (!whole) return HeaderName{text, length + 1 + name.length};
  if (text.back() != '\\') {
    text += '\\';
    ++length;
  }
  return HeaderName{text + name.text, length + name.length};
}

}  // namespace

bool LzhMethodInPlace(std::string_view window) { return WindowByte(window, 2) == '-'; }

bool LzhHeaderPasses(std::string_view window) {
  if (!LzhMethodInPlace(window)) return false;
  // A level-2 header's size word may have a low byte of 0; only a size of 0
  // would be an end mark there.
  if (IsLevel2(window)) return WindowWord(window, 0).value_or(0) != 0;
  return WindowByte(window, 0).value_or(0) != 0;
}

bool LzhFolderEntry(std::string_view window) {
  return window.substr(std::min(kMethodOffset, window.size()), kFolderMethod.size()) ==
         kFolderMethod;
}

HeaderName LzhMemberName(std::string_view window) {
  switch (Level(window)) {
    case 1: {
      const HeaderName fixed = FixedName(window);
      const ExtensionNames found = ReadExtensions(
          window, kNameOffset + static_cast<std::size_t>(fixed.length) + kLevel1ExtensionAfterName);
      return Joined(found.folder, found.fileName.value_or(fixed));
    }
    case 2: {
      const ExtensionNames found = ReadExtensions(window, kLevel2FirstExtensionSize);
      return Joined(found.folder, found.fileName.value_or(HeaderName{}));
    }
    default: return FixedName(window);
  }
}

std::optional<std::int32_t> LzhNextHeader(std::string_view window, std::int32_t position) {
  const auto size = WindowInt32(window, kSizeOffset);
  if (!size) return std::nullopt;
  if (IsLevel2(window)) {
    const auto header = WindowWord(window, 0);
    if (!header || *header == 0) return std::nullopt;
    return ForwardPosition(position, *header, {*size});
  }
  const auto header = WindowByte(window, 0);
  if (!header) return std::nullopt;
  return ForwardPosition(position, 2, {*header, *size});
}

}  // namespace qb
