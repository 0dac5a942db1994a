// Hand-made catalog images for tests, written byte by byte without the code
// under test: the header, 19-byte slots (17-byte ones in the older format),
// file entries and comment records.
#pragma once

#include <string>

#include "catalog_test_support.h"

namespace qb::test {

inline const std::string kEmptyName = "???????????";
inline const std::string kDeletedName = "nullnullnul";

inline ByteBuilder CatalogHeader(int capacity, std::int64_t deadEntries = 0,
                                 std::int64_t deadCommentBytes = 0) {
  ByteBuilder b;
  b.I16(capacity).I32(deadEntries).I32(deadCommentBytes);
  return b;
}

inline ByteBuilder& SlotBytes(ByteBuilder& b, const std::string& name, std::int64_t listPos,
                              int count, int freeK) {
  return b.Text(name, 11).I32(listPos).I16(count).I16(freeK);
}

inline ByteBuilder& EmptySlots(ByteBuilder& b, int n) {
  for (int k = 0; k < n; ++k) SlotBytes(b, kEmptyName, 0, 0, -1);
  return b;
}

inline ByteBuilder& OldSlotBytes(ByteBuilder& b, const std::string& name, std::int64_t listPos,
                                 int count) {
  return b.Text(name, 11).I32(listPos).I16(count);
}

inline ByteBuilder& EntryBytes(ByteBuilder& b, const std::string& name, std::int64_t commentPos) {
  return b.Text(name, 12).I32(commentPos);
}

inline ByteBuilder& CommentBytes(ByteBuilder& b, const std::string& text) {
  return b.I16(static_cast<int>(text.size())).Raw(text);
}

}  // namespace qb::test
