/*
 * Decides whether two hash sets describe one content: every hash that both sides hold must match,
 * and at least one must be held by both.
 */
#include "index/index_records.h"

namespace qb {

// An absent CRC or an empty digest counts as not held; stored with only a CRC against wanted with
// only a SHA-1 compares nothing and gives false.
bool HashesAgree(const Hashes& stored, const Hashes& wanted) {
  int compared = 0;
  if (stored.crc32 && wanted.crc32) {
    if (*stored.crc32 != *wanted.crc32) return false;
    ++compared;
  }
  if (!stored.md5.empty() && !wanted.md5.empty()) {
    if (stored.md5 != wanted.md5) return false;
    ++compared;
  }
  if (!stored.sha1.empty() && !wanted.sha1.empty()) {
    if (stored.sha1 != wanted.sha1) return false;
    ++compared;
  }
  return compared > 0;
}

}  // namespace qb
