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

// The file's length, as far as 32-bit 1-based positions reach.
std::int64_t FileLength(DosServices& dos, int handle) {
  return std::min<std::int64_t>(dos.HandleSize(handle).ValueOr(0), kLastOffset + 1);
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
