#include "scan/lzh_header.h"

namespace qb {

namespace {
constexpr std::size_t kSizeOffset = 7;
constexpr std::size_t kLevelOffset = 20;
constexpr std::size_t kNameLengthOffset = 21;
constexpr std::size_t kNameOffset = 22;
constexpr std::size_t kFirstExtensionSize = 24;
constexpr int kFileNameExtension = 1;
// An extension header holds its type byte and the next header's size word.
constexpr std::uint16_t kExtensionMinimum = 3;

bool IsLevel2(std::string_view window) {
  return LzhMethodInPlace(window) && WindowByte(window, kLevelOffset) == 2;
}

HeaderName Level2Name(std::string_view window) {
  std::size_t at = kFirstExtensionSize + 2;
  auto size = WindowWord(window, kFirstExtensionSize);
  // Every header moves the scan on by at least kExtensionMinimum, so the
  // chain ends at the window's end whatever the sizes say.
  while (size && *size >= kExtensionMinimum && at < window.size()) {
    if (WindowByte(window, at) == kFileNameExtension) {
      const std::size_t length = *size - kExtensionMinimum;
      const std::string_view text = window.substr(at + 1).substr(0, length);
      return HeaderName{std::string(text), static_cast<int>(length)};
    }
    at += *size;
    size = WindowWord(window, at - 2);
  }
  return HeaderName{};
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

HeaderName LzhMemberName(std::string_view window) {
  if (IsLevel2(window)) return Level2Name(window);
  const int length = WindowByte(window, kNameLengthOffset).value_or(0);
  const std::string_view text =
      window.size() > kNameOffset ? window.substr(kNameOffset, length) : std::string_view{};
  return HeaderName{std::string(text), length};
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
