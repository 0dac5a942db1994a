/*
 * Reads ARC and PAK member headers from a byte window: whether a member header starts there, the
 * member's name, and where the next header lies.
 */
#include "reading/arc_header.h"

namespace qb {

namespace {
constexpr int kMark = 26;
constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kNameField = 13;
constexpr std::size_t kNameLimit = 12;
constexpr std::size_t kSizeOffset = 15;
}  // namespace

bool ArcHeaderPasses(std::string_view window) {
  // value_or(0) makes a window too short to hold the method byte fail, the same as the end mark.
  return WindowByte(window, 0) == kMark && WindowByte(window, 1).value_or(0) != 0;
}

HeaderName ArcMemberName(std::string_view window) {
  std::string_view field =
      window.size() > kNameOffset ? window.substr(kNameOffset, kNameField) : std::string_view{};
  const std::size_t nul = field.find('\0');
  // The name stops at its NUL, or at 12 characters when the 13-byte field holds none.
  field = field.substr(0, nul == std::string_view::npos ? kNameLimit : nul);
  return HeaderName{std::string(field), static_cast<int>(field.size())};
}

std::optional<std::int32_t> ArcNextHeader(std::string_view window, std::int32_t position) {
  const auto method = WindowByte(window, 1);
  const auto size = WindowInt32(window, kSizeOffset);
  if (!method || !size) return std::nullopt;
  // The header length (25 for method 1, otherwise 29) and the compressed size are passed on; an
  // unreadable method byte or size gives no next header.
  return ForwardPosition(position, *method == 1 ? 25 : 29, {*size});
}

}  // namespace qb
