// Sample catalogs shared by the rebuild, sort and command tests, each with
// the file its rebuild or conversion must give, byte for byte.
#pragma once

#include <string>

#include "catalog_images.h"

namespace qb::test {

// Ten slots: DISK2 in slot 2 and DISK5 in slot 5, a deleted slot 3 still
// pointing at a replaced list, and every kind of dead space: the replaced
// list (201), an unreferenced comment (265), a shortened comment with its old
// tail (271), a comment shared by two entries (280) and the entry of an
// interrupted reading at the end (303).
inline std::string MessyCatalog() {
  ByteBuilder b = CatalogHeader(10, 2, 10);
  SlotBytes(b, kEmptyName, 0, 0, -1);
  SlotBytes(b, "DISK2", 217, 3, 720);
  SlotBytes(b, kDeletedName, 201, 1, 5);
  SlotBytes(b, kEmptyName, 0, 0, -1);
  SlotBytes(b, "DISK5", 287, 1, -1);
  EmptySlots(b, 5);
  EntryBytes(b, "OLD.TXT", 0);   // 201
  EntryBytes(b, "A.TXT", 280);   // 217
  EntryBytes(b, "B.TXT", 0);     // 233
  EntryBytes(b, "C.TXT", 271);   // 249
  CommentBytes(b, "gone");       // 265
  b.I16(3).Raw("abcdefg");       // 271: "abc" with the tail of a longer text
  CommentBytes(b, "hello");      // 280
  EntryBytes(b, "Z.ZIP", 280);   // 287
  EntryBytes(b, "JUNK.TXT", 0);  // 303
  return b.bytes;
}

// MessyCatalog rebuilt with `slots` slots: the two disks first, each list
// followed by its comments, the shared comment copied for each entry.
inline std::string MessyRebuilt(int slots) {
  const int data = 10 + 19 * slots + 1;
  ByteBuilder b = CatalogHeader(slots);
  SlotBytes(b, "DISK2", data, 3, 720);
  SlotBytes(b, "DISK5", data + 60, 1, -1);
  EmptySlots(b, slots - 2);
  EntryBytes(b, "A.TXT", data + 48);
  EntryBytes(b, "B.TXT", 0);
  EntryBytes(b, "C.TXT", data + 55);
  CommentBytes(b, "hello");
  CommentBytes(b, "abc");
  EntryBytes(b, "Z.ZIP", data + 76);
  CommentBytes(b, "hello");
  return b.bytes;
}

// OLD.QXK: 20 slots of 17 bytes (data from 351), ALPHA in slot 2 with two
// files and one comment, a deleted slot 3, BETA in slot 4 without files,
// GAMMA in slot 20 with one file and a comment.
inline std::string OldCatalog() {
  ByteBuilder b = CatalogHeader(20, 5, 9);
  OldSlotBytes(b, kEmptyName, 0, 0);
  OldSlotBytes(b, "ALPHA", 351, 2);
  OldSlotBytes(b, kDeletedName, 351, 2);
  OldSlotBytes(b, "BETA", 390, 0);
  for (int k = 5; k <= 19; ++k) OldSlotBytes(b, kEmptyName, 0, 0);
  OldSlotBytes(b, "GAMMA", 390, 1);
  EntryBytes(b, "ONE.TXT", 383);      // 351
  EntryBytes(b, "TWO.TXT", 0);        // 367
  CommentBytes(b, "first");           // 383
  EntryBytes(b, "G.DAT", 406);        // 390
  CommentBytes(b, "second comment");  // 406
  return b.bytes;
}

inline std::string OldCatalogConverted() {
  ByteBuilder b = CatalogHeader(20);
  SlotBytes(b, "ALPHA", 391, 2, -1);
  SlotBytes(b, "BETA", 430, 0, -1);
  SlotBytes(b, "GAMMA", 430, 1, -1);
  EmptySlots(b, 17);
  EntryBytes(b, "ONE.TXT", 423);  // 391
  EntryBytes(b, "TWO.TXT", 0);    // 407
  CommentBytes(b, "first");       // 423
  EntryBytes(b, "G.DAT", 446);    // 430
  CommentBytes(b, "second comment");
  return b.bytes;
}

}  // namespace qb::test
