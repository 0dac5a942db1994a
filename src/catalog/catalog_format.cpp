/*
 * Builds and reads catalog records as fixed byte images; the Encode functions wrap the Put writers
 * in new strings, so single records and lists built whole come out alike.
 */
#include "catalog/catalog_format.h"

#include <algorithm>

namespace qb {

std::string FixedText(std::string_view text, std::size_t size) {
  // Cut to size first, then blank padded: "AB" at size 4 gives "AB  ".
  std::string out(text.substr(0, size));
  out.resize(size, ' ');
  return out;
}

std::string FreeText(int freeK) {
  if (freeK < 0) return "   ?";
  std::string digits = std::to_string(freeK);
  if (digits.size() > 4) digits.resize(4);
  // Example: 123 gives " 123", and 123456 gives "1234".
  return std::string(4 - digits.size(), ' ') + digits;
}

std::string EncodeCatalogHeader(std::int16_t capacity, std::int32_t deadEntries,
                                std::int32_t deadCommentBytes) {
  std::string out(kCatalogHeaderSize, '\0');
  PutInt16(&out[0], capacity);
  PutInt32(&out[kDeadEntriesOffset], deadEntries);
  PutInt32(&out[kDeadCommentBytesOffset], deadCommentBytes);
  return out;
}

std::string EncodeDiskSlot(const DiskSlot& slot) {
  // The name takes bytes 0 to 10, then listPos at 11, fileCount at 15 and freeK at 17: 19 bytes in
  // all.
  std::string out = FixedText(slot.diskName, kDiskNameSize);
  out.resize(kDiskSlotSize);
  PutInt32(&out[11], slot.listPos);
  PutInt16(&out[15], slot.fileCount);
  PutInt16(&out[17], slot.freeK);
  return out;
}

DiskSlot DecodeDiskSlot(const char* in, bool withFreeField) {
  DiskSlot slot;
  slot.diskName.assign(in, kDiskNameSize);
  slot.listPos = GetInt32(in + 11);
  slot.fileCount = GetInt16(in + 15);
  // An older 17-byte slot ends after fileCount, so freeK is -1, which lists show as "?".
  slot.freeK = withFreeField ? GetInt16(in + 17) : std::int16_t{-1};
  return slot;
}

std::string EncodeFileEntry(std::string_view fileName, std::int32_t commentPos) {
  std::string out(kFileEntrySize, ' ');
  PutFileEntry(out.data(), fileName, commentPos);
  return out;
}

std::string EncodeCommentRecord(std::string_view text) {
  std::string out(2 + text.size(), ' ');
  PutCommentRecord(out.data(), text);
  return out;
}

void PutFileEntry(char* out, std::string_view fileName, std::int32_t commentPos) {
  // Longer names are cut at 12 and shorter ones blank padded; commentPos fills bytes 12 to 15.
  const std::size_t n = std::min<std::size_t>(fileName.size(), kFileNameSize);
  fileName.copy(out, n);
  std::fill(out + n, out + kFileNameSize, ' ');
  PutInt32(out + kFileNameSize, commentPos);
}

void PutCommentRecord(char* out, std::string_view text) {
  PutInt16(out, static_cast<std::int16_t>(text.size()));
  text.copy(out + 2, text.size());
}

}  // namespace qb
