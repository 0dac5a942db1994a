/*
 * Reads and writes entries of a FAT12, FAT16 or FAT32 table on a FatDevice. Reads go through a
 * bounded cache of kBlockBytes blocks of the in-use copy, with lastBlock_ and lastIndex_ as a
 * shortcut to the block used last. Set writes straight to the device, to every copy when mirrored
 * or otherwise only the active one, and patches any cached block so later reads see the new value.
 * Chain follows entries with a per-cluster seen_ bitmap to catch loops. TakeFree hands out free
 * clusters first fit and records them in taken_, and the free-summary pair reads and refreshes the
 * FAT32 FS information sector using CountFree.
 */
#include "platform/fat_table.h"

#include <algorithm>
#include <array>

#include "platform/dos_codes.h"
#include "platform/fat_device.h"

namespace qb {

std::uint64_t FatTable::EntryOffset(std::uint32_t cluster) const {
  switch (geometry_.fatBits) {
    // On FAT12 an entry starts 1.5 bytes per cluster in: cluster 4 at byte 6, cluster 5 at byte 7.
    case 12: return static_cast<std::uint64_t>(cluster) * 3 / 2;
    case 16: return static_cast<std::uint64_t>(cluster) * 2;
    default: return static_cast<std::uint64_t>(cluster) * 4;
  }
}

std::uint32_t FatTable::Decode(std::uint32_t cluster, const std::uint8_t* bytes) const {
  switch (geometry_.fatBits) {
    // An odd cluster takes the top 12 bits of its two bytes and an even one the low 12; on FAT32
    // the top 4 bits are reserved and masked off.
    case 12: return (cluster & 1) ? Le16(bytes) >> 4 : Le16(bytes) & 0x0FFF;
    case 16: return Le16(bytes);
    default: return Le32(bytes) & 0x0FFFFFFF;
  }
}

// Gives one byte of the in-use copy. Offsets past the table give kSectorNotFound, and a read
// failure leaves the cache without that block.
int FatTable::Byte(std::uint64_t offset, std::uint8_t& value) {
  const std::uint64_t fatBytes =
      static_cast<std::uint64_t>(geometry_.fatSectors) * geometry_.sectorBytes;
  if (offset >= fatBytes) return dos::kSectorNotFound;
  const std::uint64_t index = offset / kBlockBytes;
  if (lastBlock_ != nullptr && lastIndex_ == index) {
    value = (*lastBlock_)[offset - index * kBlockBytes];
    return 0;
  }
  auto it = blocks_.find(index);
  if (it == blocks_.end()) {
    // The cache is dropped wholesale when full, and lastBlock_ with it, since it pointed into a
    // removed block.
    if (blocks_.size() >= kMaxBlocks) {
      blocks_.clear();
      lastBlock_ = nullptr;
    }
    const std::uint64_t start = index * kBlockBytes;
    // The table's last block is cut to whatever bytes remain.
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, fatBytes - start)));
    if (const int rc =
            device_.Read(geometry_.FatOffset(InUseCopy()) + start, block.data(), block.size())) {
      return rc;
    }
    it = blocks_.emplace(index, std::move(block)).first;
  }
  lastIndex_ = index;
  lastBlock_ = &it->second;
  value = it->second[offset - index * kBlockBytes];
  return 0;
}

int FatTable::Get(std::uint32_t cluster, std::uint32_t& value) {
  const std::uint64_t offset = EntryOffset(cluster);
  // Zero-filled, so bytes past EntryBytes() do not disturb Decode.
  std::uint8_t b[4] = {};
  for (std::uint32_t i = 0; i < EntryBytes(); ++i) {
    if (const int rc = Byte(offset + i, b[i])) return rc;
  }
  value = Decode(cluster, b);
  return 0;
}

int FatTable::Set(std::uint32_t cluster, std::uint32_t value) {
  const std::uint64_t offset = EntryOffset(cluster);
  const std::uint32_t size = EntryBytes();
  // Checked before any copy is touched, so an out-of-range cluster writes nothing.
  if (offset + size > static_cast<std::uint64_t>(geometry_.fatSectors) * geometry_.sectorBytes) {
    return dos::kSectorNotFound;
  }
  const std::uint32_t first = geometry_.mirrored ? 0 : geometry_.activeFat;
  const std::uint32_t last = geometry_.mirrored ? geometry_.fatCount : geometry_.activeFat + 1;
  for (std::uint32_t copy = first; copy < last; ++copy) {
    std::uint8_t b[4] = {};
    const std::uint64_t at = geometry_.FatOffset(copy) + offset;
    // Read-modify-write keeps the neighbouring FAT12 nibble and the reserved FAT32 top bits.
    if (const int rc = device_.Read(at, b, size)) return rc;
    switch (geometry_.fatBits) {
      case 12: {
        std::uint32_t pair = Le16(b);
        // An odd cluster keeps the low nibble of its first byte, which belongs to the even
        // neighbour; an even one keeps the top nibble of its second byte.
        pair = (cluster & 1) ? (pair & 0x000F) | ((value & 0x0FFF) << 4)
                             : (pair & 0xF000) | (value & 0x0FFF);
        PutLe16(b, pair);
        break;
      }
      case 16: PutLe16(b, value & 0xFFFF); break;
      default: PutLe32(b, (Le32(b) & 0xF0000000) | (value & 0x0FFFFFFF)); break;
    }
    if (const int rc = device_.Write(geometry_.FatCopyExtent(copy), at, b, size)) return rc;
    // Only blocks already cached are patched; uncached ones are read fresh from the device later.
    if (copy == InUseCopy()) {
      for (std::uint32_t i = 0; i < size; ++i) {
        auto it = blocks_.find((offset + i) / kBlockBytes);
        if (it != blocks_.end()) it->second[(offset + i) % kBlockBytes] = b[i];
      }
    }
  }
  return 0;
}

bool FatTable::IsEnd(std::uint32_t value) const {
  switch (geometry_.fatBits) {
    // Every value from xF8h up ends a chain.
    case 12: return value >= 0xFF8;
    case 16: return value >= 0xFFF8;
    default: return value >= 0x0FFFFFF8;
  }
}

bool FatTable::IsBad(std::uint32_t value) const {
  switch (geometry_.fatBits) {
    case 12: return value == 0xFF7;
    case 16: return value == 0xFFF7;
    default: return value == 0x0FFFFFF7;
  }
}

// The highest end value, the one written as a chain's end.
std::uint32_t FatTable::EndMark() const {
  switch (geometry_.fatBits) {
    case 12: return 0xFFF;
    case 16: return 0xFFFF;
    default: return 0x0FFFFFFF;
  }
}

// Answers without any read, and gives false when the entry is not wholly inside the last block,
// e.g. a FAT12 entry split across two blocks.
bool FatTable::GetFromLastBlock(std::uint32_t cluster, std::uint32_t& value) const {
  if (lastBlock_ == nullptr) return false;
  const std::uint64_t at = EntryOffset(cluster);
  const std::uint64_t start = lastIndex_ * kBlockBytes;
  if (at < start || at - start + EntryBytes() > lastBlock_->size()) return false;
  value = Decode(cluster, lastBlock_->data() + (at - start));
  return true;
}

// Appends to out without clearing it; a limit of 0 means no limit. On failure out keeps the
// clusters appended so far.
int FatTable::Chain(std::uint32_t first, std::uint32_t limit, std::vector<std::uint32_t>& out) {
  // A chain that visits a cluster twice loops; one bit per cluster finds it.
  seen_.resize(static_cast<std::size_t>(geometry_.clusterCount) + 2, false);
  const std::size_t from = out.size();
  out.reserve(from + std::min<std::uint32_t>(limit == 0 ? 64 : limit, 4096));
  const int rc = [&] {
    std::uint32_t cluster = first;
    for (std::uint32_t taken = 0;;) {
      // A free (0) or reserved link in the middle of a chain lands here.
      if (cluster < 2) return dos::kDataError;
      if (!geometry_.ValidCluster(cluster)) return dos::kSectorNotFound;
      if (seen_[cluster]) return dos::kDataError;
      seen_[cluster] = true;
      out.push_back(cluster);
      // Reaching the limit counts as success even without an end mark.
      if (limit != 0 && ++taken == limit) return 0;
      std::uint32_t next = 0;
      if (!GetFromLastBlock(cluster, next)) {
        if (const int got = Get(cluster, next)) return got;
      }
      if (IsEnd(next)) return 0;
      if (IsBad(next)) return dos::kDataError;
      cluster = next;
    }
  }();
  // Clears only the bits this call set, on success or failure, so the next call starts with an
  // all-clear bitmap.
  for (std::size_t k = from; k < out.size(); ++k) seen_[out[k]] = false;
  return rc;
}

namespace {

// FAT12 keeps two entries in three bytes: from the even cluster c on, the
// pairs that lie whole in block (which starts at byte start of the table)
// are counted at once. The first cluster not counted.
std::uint64_t CountFreePairs(const std::vector<std::uint8_t>& block, std::uint64_t start,
                             std::uint64_t c, std::uint64_t end, std::uint32_t& freeClusters) {
  // For bytes b0 b1 b2 the even entry is b0 plus the low nibble of b1, and the odd entry is the
  // high nibble of b1 plus b2; each is free when both of its parts are zero. The loop stops at a
  // pair crossing the block's end or at a lone last cluster.
  const std::uint8_t* bytes = block.data();
  for (std::uint64_t at = c * 3 / 2 - start; c + 1 < end && at + 3 <= block.size();
       c += 2, at += 3) {
    const std::uint32_t middle = bytes[at + 1];
    freeClusters += static_cast<std::uint32_t>(bytes[at] == 0 && (middle & 0x0F) == 0) +
                    static_cast<std::uint32_t>((middle >> 4) == 0 && bytes[at + 2] == 0);
  }
  return c;
}

}  // namespace

int FatTable::CountFree(std::uint32_t& freeClusters) {
  freeClusters = 0;
  const std::uint64_t end = 2 + static_cast<std::uint64_t>(geometry_.clusterCount);
  std::uint64_t c = 2;
  while (c < end) {
    std::uint32_t value = 0;
    // Get loads the block holding this entry into the cache, or goes through the last-block
    // shortcut.
    if (const int rc = Get(static_cast<std::uint32_t>(c), value)) return rc;
    if (value == 0) ++freeClusters;
    ++c;
    // The rest of the block that Get just read is counted in place. Entry
    // by entry through Get, a FAT32 table of millions of clusters takes
    // seconds, and a shelf of diskettes is counted diskette after diskette.
    const std::uint64_t index = EntryOffset(static_cast<std::uint32_t>(c - 1)) / kBlockBytes;
    const auto it = blocks_.find(index);
    if (it == blocks_.end()) continue;
    const std::vector<std::uint8_t>& block = it->second;
    const std::uint64_t start = index * kBlockBytes;
    const std::uint32_t size = EntryBytes();
    const bool fat12 = geometry_.fatBits == 12;
    for (; c < end; ++c) {
      // An even FAT12 cluster starts a whole pair; an odd one is decoded alone first.
      if (fat12 && (c & 1) == 0) {
        c = CountFreePairs(block, start, c, end, freeClusters);
        if (c >= end) break;
      }
      const std::uint64_t at = EntryOffset(static_cast<std::uint32_t>(c)) - start;
      // An entry running past the block's end is left to Get on the next outer round.
      if (at + size > block.size()) break;
      if (Decode(static_cast<std::uint32_t>(c), &block[at]) == 0) ++freeClusters;
    }
  }
  return 0;
}

// First fit from max(from, 2), skipping clusters already handed out. The table is not written;
// cluster stays 0 with result 0 when none is free.
int FatTable::TakeFree(std::uint32_t from, std::uint32_t& cluster) {
  cluster = 0;
  const std::uint64_t end = 2 + static_cast<std::uint64_t>(geometry_.clusterCount);
  for (std::uint64_t c = std::max<std::uint32_t>(from, 2); c < end; ++c) {
    const auto candidate = static_cast<std::uint32_t>(c);
    if (taken_.count(candidate) != 0) continue;
    std::uint32_t value = 0;
    if (const int rc = Get(candidate, value)) return rc;
    if (value != 0) continue;
    taken_.insert(candidate);
    cluster = candidate;
    return 0;
  }
  return 0;
}

namespace {
// The FS information sector: its signatures and the fields of the summary.
constexpr std::uint32_t kInfoLead = 0x41615252;
constexpr std::uint32_t kInfoStruct = 0x61417272;
constexpr std::size_t kInfoCountAt = 488;
constexpr std::size_t kInfoHintAt = 492;
}  // namespace

int FatTable::ReadFreeSummary(FreeSummary& summary) {
  summary = FreeSummary{};
  // A missing summary is not an error: present simply stays false.
  if (geometry_.fatBits != 32 || geometry_.fsinfoSector == 0) return 0;
  const std::uint64_t at =
      static_cast<std::uint64_t>(geometry_.fsinfoSector) * geometry_.sectorBytes;
  std::array<std::uint8_t, 512> info{};
  if (const int rc = device_.Read(at, info.data(), info.size())) return rc;
  // Both signatures must match, or the sector is treated as having no summary.
  if (Le32(info.data()) != kInfoLead || Le32(info.data() + 484) != kInfoStruct) return 0;
  summary.present = true;
  summary.count = Le32(info.data() + kInfoCountAt);
  summary.hint = Le32(info.data() + kInfoHintAt);
  return 0;
}

// Recounts free clusters, so the count reflects every Set so far. The hint on disk is kept when
// none is given, and the count and hint are written together as one 8-byte run.
int FatTable::WriteFreeSummary(std::optional<std::uint32_t> hint) {
  FreeSummary summary;
  if (const int rc = ReadFreeSummary(summary)) return rc;
  if (!summary.present) return 0;
  std::uint32_t freeClusters = 0;
  if (const int rc = CountFree(freeClusters)) return rc;
  std::array<std::uint8_t, 8> fields{};
  PutLe32(fields.data(), freeClusters);
  PutLe32(fields.data() + 4, hint.value_or(summary.hint));
  const std::uint64_t at =
      static_cast<std::uint64_t>(geometry_.fsinfoSector) * geometry_.sectorBytes;
  return device_.Write(geometry_.ReservedSectorExtent(geometry_.fsinfoSector), at + kInfoCountAt,
                       fields.data(), fields.size());
}

}  // namespace qb
