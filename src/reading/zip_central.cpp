#include "reading/zip_central.h"

#include <algorithm>
#include <string>

#include "reading/zip_header.h"

namespace qb {

namespace {
constexpr std::int64_t kEndRecordSize = 22;
constexpr std::int64_t kLongestComment = 65535;
// The last byte a 32-bit 1-based position can reach.
constexpr std::int64_t kLastOffset = INT32_MAX - 1;

// Fills bytes from the 0-based offset; true only when all of them came.
bool ReadAt(DosServices& dos, int handle, std::int64_t offset, std::string& bytes) {
  dos.SeekHandle(handle, static_cast<std::int32_t>(offset + 1));
  int count = 0;
  int status = 0;
  dos.ReadHandle(handle, bytes, count, status);
  return status == 0;
}

// The handle services have no size query; the length is found by reading
// single bytes, doubling and then halving the distance (a few dozen reads).
std::int64_t FileLength(DosServices& dos, int handle) {
  std::string byte(1, ' ');
  const auto present = [&](std::int64_t offset) { return ReadAt(dos, handle, offset, byte); };
  if (!present(0)) return 0;
  std::int64_t low = 0;   // a byte is there
  std::int64_t high = 1;  // no byte is there, once the first loop ends
  while (present(high)) {
    if (high == kLastOffset) return kLastOffset + 1;
    low = high;
    high = std::min(high * 2, kLastOffset);
  }
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    (present(middle) ? low : high) = middle;
  }
  return high;
}

// The 0-based offset of the end-of-central-directory record: the one whose
// comment reaches exactly to the end of the file, else the last one found.
std::optional<std::int64_t> FindEndRecord(DosServices& dos, int handle, std::int64_t length) {
  const std::int64_t tailLength = std::min(length, kEndRecordSize + kLongestComment);
  if (tailLength < kEndRecordSize) return std::nullopt;
  std::string tail(static_cast<std::size_t>(tailLength), ' ');
  if (!ReadAt(dos, handle, length - tailLength, tail)) return std::nullopt;
  std::optional<std::int64_t> nearestEnd;
  for (std::int64_t at = tailLength - kEndRecordSize; at >= 0; --at) {
    const std::string_view record = std::string_view(tail).substr(static_cast<std::size_t>(at));
    if (!WindowStartsWith(record, kZipEndSignature)) continue;
    const std::int64_t offset = length - tailLength + at;
    if (at + kEndRecordSize + WindowWord(record, 20).value_or(0) == tailLength) return offset;
    if (!nearestEnd) nearestEnd = offset;
  }
  return nearestEnd;
}

std::optional<std::int32_t> FindEntryAfter(DosServices& dos, int handle,
                                           std::int32_t localPosition) {
  const std::int64_t length = FileLength(dos, handle);
  const auto endRecord = FindEndRecord(dos, handle, length);
  if (!endRecord) return std::nullopt;
  std::string record(static_cast<std::size_t>(kEndRecordSize), ' ');
  if (!ReadAt(dos, handle, *endRecord, record)) return std::nullopt;
  std::int64_t at = WindowUnsigned(record, 16, 4).value_or(0);
  std::string entry(kZipCentralFixed, ' ');
  // Every step moves forward and the entries end at the end record.
  while (at < *endRecord) {
    if (!ReadAt(dos, handle, at, entry) || !IsZipCentralEntry(entry)) return std::nullopt;
    const auto next = ZipNextHeader(entry, static_cast<std::int32_t>(at + 1));
    if (!next) return std::nullopt;
    if (ZipLocalOffset(entry) == static_cast<std::uint32_t>(localPosition - 1)) {
      if (*next <= localPosition) return std::nullopt;
      return next;
    }
    at = *next - 1;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::int32_t> ZipCentralEntryAfter(DosServices& dos, int handle,
                                                 std::int32_t localPosition) {
  const auto next = FindEntryAfter(dos, handle, localPosition);
  dos.SeekHandle(handle, localPosition);
  return next;
}

}  // namespace qb
