/*
 * Places image offsets on the diskette, keeps a bounded list of bad sectors, and spots the
 * flux-imaging filler in a raw image read in pieces. BadSectorList keeps its entries ascending and
 * unique by sector-aligned offset: Add inserts at the lower_bound position, and Find and Touches
 * binary-search that same order. FillerScan feeds the list it is given through Add, passing the
 * offset of each whole sector it recognises.
 */
#include "platform/bad_sectors.h"

#include <algorithm>
#include <cstring>

namespace qb {

SectorAddress SectorLayout::AddressOf(std::uint64_t imageOffset) const {
  // A sector size of 0 falls back to 512. With 18 sectors a track and 2 heads, offset 9728 gives
  // index 19, track 1, so cylinder 0, head 1, sector 2.
  const std::uint64_t index = imageOffset / (sectorBytes != 0 ? sectorBytes : 512);
  SectorAddress address;
  if (trackSectors == 0 || heads == 0) {
    // Unknown geometry: the sector number is the index counted from firstSector, clamped to
    // UINT32_MAX.
    address.sector =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(index + firstSector, UINT32_MAX));
    return address;
  }
  const std::uint64_t track = index / trackSectors;
  address.cylinder = static_cast<std::uint32_t>(std::min<std::uint64_t>(track / heads, UINT32_MAX));
  address.head = static_cast<std::uint32_t>(track % heads);
  address.sector = static_cast<std::uint32_t>(index % trackSectors) + firstSector;
  return address;
}

BadSectorList::BadSectorList(std::uint32_t sectorBytes)
    : sectorBytes_(sectorBytes != 0 ? sectorBytes : 512) {}

bool BadSectorList::Add(std::uint64_t offset, BadSectorCause cause) {
  // Rounded down to the sector's first byte, so any offset within a sector finds the same entry:
  // 1000 becomes 512.
  offset -= offset % sectorBytes_;
  const auto at = std::lower_bound(sectors_.begin(), sectors_.end(), offset,
                                   [](const Entry& e, std::uint64_t o) { return e.offset < o; });
  // A sector already listed keeps its first cause.
  if (at != sectors_.end() && at->offset == offset) return true;
  if (sectors_.size() < kMostKept) {
    sectors_.insert(at, Entry{offset, cause});
    return true;
  }
  // Counted in both full cases, since one sector is lost either way: the new one, or the highest
  // one kept.
  ++dropped_;
  // A new sector above every kept one is the one dropped.
  if (at == sectors_.end()) return false;
  // Full: the lowest sectors are kept, so that a list cut short is still a
  // list of everything up to some offset.
  const auto place = at - sectors_.begin();  // at may be the last, which goes
  // The index is taken before pop_back; when at was the last entry, the insert at place appends
  // the new, lower sector.
  sectors_.pop_back();
  sectors_.insert(sectors_.begin() + place, Entry{offset, cause});
  return false;
}

void BadSectorList::Add(const BadSectorList& other) {
  for (const Entry& e : other.sectors_) Add(e.offset, e.cause);
  // Only the other list's own dropped count is added here; sectors lost while merging are counted
  // by Add.
  dropped_ += other.dropped_;
  searchCut_ = searchCut_ || other.searchCut_;
}

bool BadSectorList::Find(std::uint64_t offset, BadSectorCause& cause) const {
  offset -= offset % sectorBytes_;
  const auto at = std::lower_bound(sectors_.begin(), sectors_.end(), offset,
                                   [](const Entry& e, std::uint64_t o) { return e.offset < o; });
  if (at == sectors_.end() || at->offset != offset) return false;
  cause = at->cause;
  return true;
}

bool BadSectorList::Touches(std::uint64_t offset, std::uint64_t length, bool failing) const {
  if (length == 0 || sectors_.empty()) return false;
  // The search starts at the sector holding offset. With 512-byte sectors, offset 700 and length
  // 100 give first 512 and end 800, so an entry at 512 touches.
  const std::uint64_t first = offset - offset % sectorBytes_;
  const std::uint64_t end = offset + length;  // bytes up to here
  auto at = std::lower_bound(sectors_.begin(), sectors_.end(), first,
                             [](const Entry& e, std::uint64_t o) { return e.offset < o; });
  for (; at != sectors_.end() && at->offset < end; ++at) {
    // With failing set, data-error entries are passed over and the search goes on.
    if (!failing || FailsReads(at->cause)) return true;
  }
  return false;
}

std::vector<FoundBadSector> BadSectorList::Sectors(const SectorLayout& layout) const {
  std::vector<FoundBadSector> out;
  out.reserve(sectors_.size());
  for (const Entry& e : sectors_) out.push_back({e.offset, layout.AddressOf(e.offset), e.cause});
  return out;
}

bool IsBadSectorFiller(const std::uint8_t* sector, std::size_t size) {
  // Only a whole number of 16-byte pieces can be the filler.
  if (size == 0 || size % kBadSectorFillerBytes != 0) return false;
  if (std::memcmp(sector, kBadSectorFiller, kBadSectorFillerBytes) != 0) return false;
  // Each piece equals the one before it, so all equal the first.
  return std::memcmp(sector + kBadSectorFillerBytes, sector, size - kBadSectorFillerBytes) == 0;
}

FillerScan::FillerScan(BadSectorList& found, std::uint64_t startOffset)
    : found_(found), offset_(startOffset) {}

void FillerScan::Update(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint32_t sectorBytes = found_.sectorBytes();
  while (size > 0) {
    // Where offset_ falls within its sector, which says whether a new sector starts here.
    const auto within = static_cast<std::size_t>(offset_ % sectorBytes);
    std::size_t take = 0;
    if (partial_.empty() && within != 0) {
      // A sector whose start was never fed cannot be told.
      take = std::min(size, sectorBytes - within);
    } else if (partial_.empty() && size >= sectorBytes) {
      // A whole sector lying in this piece is checked in place, without copying.
      take = sectorBytes;
      if (IsBadSectorFiller(p, take)) found_.Add(offset_, BadSectorCause::kFiller);
    } else {
      // Otherwise bytes gather until the sector is whole; this is also where a sector starts when
      // less than one sector is fed.
      take = std::min(size, sectorBytes - partial_.size());
      partial_.insert(partial_.end(), p, p + take);
      if (partial_.size() == sectorBytes) {
        if (IsBadSectorFiller(partial_.data(), partial_.size())) {
          // offset_ has not yet moved past the take bytes, so offset_ + take - sectorBytes is the
          // sector's first byte.
          found_.Add(offset_ + take - sectorBytes, BadSectorCause::kFiller);
        }
        partial_.clear();
      }
    }
    p += take;
    size -= take;
    offset_ += take;
  }
}

}  // namespace qb
