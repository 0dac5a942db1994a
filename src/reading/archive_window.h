// Fields of an archive header window: the bytes read from a header's first
// byte, little-endian. A field that does not lie wholly inside the window is
// absent, so a header cut short by the end of the file can never be read
// past its real bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// A member's name as a header gives it: the characters the window holds and
// the length the header states (more than the characters when the window is
// cut short).
struct HeaderName {
  std::string text;
  int length = 0;
};

inline std::optional<int> WindowByte(std::string_view window, std::size_t offset) {
  if (offset >= window.size()) return std::nullopt;
  return static_cast<unsigned char>(window[offset]);
}

inline std::optional<std::uint32_t> WindowUnsigned(std::string_view window, std::size_t offset,
                                                   std::size_t width) {
  if (offset + width > window.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(window[offset + i]);
  }
  return value;
}

inline std::optional<std::uint16_t> WindowWord(std::string_view window, std::size_t offset) {
  const auto value = WindowUnsigned(window, offset, 2);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// 16-bit lengths are signed: a length at or above 32768 reads as negative.
inline std::optional<std::int16_t> WindowInt16(std::string_view window, std::size_t offset) {
  const auto value = WindowUnsigned(window, offset, 2);
  if (!value) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

// 32-bit sizes are signed: a size at or above 2^31 reads as negative.
inline std::optional<std::int32_t> WindowInt32(std::string_view window, std::size_t offset) {
  const auto value = WindowUnsigned(window, offset, 4);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

inline bool WindowStartsWith(std::string_view window, std::string_view bytes) {
  return window.substr(0, bytes.size()) == bytes;
}

// The next header's position: this header's position, its fixed part (more
// than 0) and its sizes. Sizes read as negative (hostile or wrapped) give
// nothing, so the walk ends instead of going back or standing still; so does
// a position past the 32-bit positions of the handle services.
inline std::optional<std::int32_t> ForwardPosition(std::int32_t position, std::int64_t fixed,
                                                   std::initializer_list<std::int64_t> sizes) {
  std::int64_t next = static_cast<std::int64_t>(position) + fixed;
  for (const std::int64_t size : sizes) {
    if (size < 0) return std::nullopt;
    next += size;
  }
  if (next > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(next);
}

}  // namespace qb
