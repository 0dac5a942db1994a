// The byte layout of a catalog file: a 10-byte header, a fixed table of disk
// slots, then a data area of 16-byte file entries and comment records that
// only grows. Integers are little-endian; positions are 1-based byte
// positions stored as int32; texts are blank padded without terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

inline constexpr int kCatalogHeaderSize = 10;
inline constexpr int kDiskSlotSize = 19;
inline constexpr int kVersion6SlotSize = 17;  // the older format has no freeK
inline constexpr int kFileEntrySize = 16;
inline constexpr int kDiskNameSize = 11;
inline constexpr int kFileNameSize = 12;
inline constexpr std::int64_t kDeadEntriesOffset = 2;
inline constexpr std::int64_t kDeadCommentBytesOffset = 6;
inline constexpr int kMaxCatalogSlots = 32767;  // the header holds an int16

inline constexpr std::string_view kEmptySlotName = "???????????";
inline constexpr std::string_view kDeletedSlotName = "nullnullnul";
// The scratch catalog of Compress, Expand, the sorts and Convert: no catalog
// is ever named so, in any case of its letters.
inline constexpr std::string_view kTempCatalogName = "&&temp.QX7";

struct DiskSlot {
  std::string diskName = std::string(kEmptySlotName);
  std::int32_t listPos = 0;
  std::int16_t fileCount = 0;
  std::int16_t freeK = -1;
  // Empty and deleted slots both take a new disk.
  bool IsFree() const { return diskName == kEmptySlotName || diskName == kDeletedSlotName; }
  friend bool operator==(const DiskSlot&, const DiskSlot&) = default;
};

struct FileEntry {
  std::string fileName;         // 12 characters as stored
  std::int32_t commentPos = 0;  // 0 (or less): no comment
  std::int32_t position = 0;    // where the entry itself starts in the file
};

// Blank-padded (or cut) to exactly size characters.
std::string FixedText(std::string_view text, std::size_t size);

// freeK as shown in lists: right-justified in 4 characters, "   ?" when
// unknown (negative), the first 4 digits of a longer number.
std::string FreeText(int freeK);

// Inline: the scans of whole catalogs read one per entry.
inline void PutInt16(char* out, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out[0] = static_cast<char>(bits & 0xFF);
  out[1] = static_cast<char>(bits >> 8);
}

inline void PutInt32(char* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

inline std::int16_t GetInt16(const char* in) {
  const auto* b = reinterpret_cast<const unsigned char*>(in);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

inline std::int32_t GetInt32(const char* in) {
  const auto* b = reinterpret_cast<const unsigned char*>(in);
  // Written out, the compiler makes it one load.
  const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                             std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return static_cast<std::int32_t>(bits);
}

std::string EncodeCatalogHeader(std::int16_t capacity, std::int32_t deadEntries,
                                std::int32_t deadCommentBytes);
std::string EncodeDiskSlot(const DiskSlot& slot);
// Reads a 19-byte slot, or a 17-byte one (freeK -1) when withFreeField is false.
DiskSlot DecodeDiskSlot(const char* in, bool withFreeField);
std::string EncodeFileEntry(std::string_view fileName, std::int32_t commentPos);
// The text must be at most 32767 characters (the length is an int16).
std::string EncodeCommentRecord(std::string_view text);
// The same records written at out (kFileEntrySize, and 2 + text size,
// bytes), for lists built whole.
void PutFileEntry(char* out, std::string_view fileName, std::int32_t commentPos);
void PutCommentRecord(char* out, std::string_view text);

}  // namespace qb
