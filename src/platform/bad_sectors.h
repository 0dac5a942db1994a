// The sectors of a diskette found bad while it is read: where they lie
// (byte offset in the image, and cylinder, head and sector as the diskette's
// geometry puts them), why they count as bad, and whether a piece of the
// image touches one. Also the filler that flux-imaging tools write into a
// raw image for a sector they could not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qb {

// Why a sector counts as bad. Only a data error leaves its bytes readable:
// the image holds what the drive read, which is often nearly right; the
// other sectors read as data errors, since their bytes are none of the
// diskette's.
enum class BadSectorCause : std::uint8_t {
  kMissing,      // an archival image holds no data for it ("unavailable", no data mark)
  kDataError,    // an archival image holds what was read with a CRC error
  kFiller,       // a raw image holds the filler written for a sector that could not be read
  kReadFailure,  // the image file or device failed to read it, and again at a retry
};

// True for the causes whose sectors read as data errors.
inline bool FailsReads(BadSectorCause cause) { return cause != BadSectorCause::kDataError; }

struct SectorAddress {
  std::uint32_t cylinder = 0;
  std::uint32_t head = 0;
  std::uint32_t sector = 1;  // as its address mark numbers it
  bool operator==(const SectorAddress&) const = default;
};

// How the sectors of an image lie on the diskette: the image holds every
// track in turn, the heads of a cylinder before the next cylinder.
struct SectorLayout {
  std::uint32_t sectorBytes = 512;
  std::uint32_t trackSectors = 0;  // 0: not known
  std::uint32_t heads = 0;         // 0: not known
  std::uint32_t firstSector = 1;   // the number of each track's first sector

  // Where the sector holding the byte at imageOffset lies. Without a known
  // geometry, every sector counts as on cylinder 0, head 0, numbered by its
  // place in the image from firstSector.
  SectorAddress AddressOf(std::uint64_t imageOffset) const;
};

struct FoundBadSector {
  std::uint64_t offset = 0;  // of its first byte in the image (a decoded one: its sectors)
  SectorAddress address;
  BadSectorCause cause = BadSectorCause::kMissing;
  bool operator==(const FoundBadSector&) const = default;
};

// The bad sectors of one image, by offset, each once, kept within a bound:
// a hostile or dying medium cannot make the list grow without end.
class BadSectorList {
 public:
  // More than the largest diskette (2.88M) has sectors, so a diskette's
  // list is always whole; a larger volume keeps those lowest in the image.
  static constexpr std::size_t kMostKept = 8192;

  explicit BadSectorList(std::uint32_t sectorBytes = 512);

  std::uint32_t sectorBytes() const { return sectorBytes_; }

  // Notes the sector holding the byte at offset. A sector noted before keeps
  // its first cause. False when the sector was new and the list full (it is
  // then counted in dropped, or put in place of the highest one kept).
  bool Add(std::uint64_t offset, BadSectorCause cause);
  // Notes every sector of another list of the same sector size.
  void Add(const BadSectorList& other);

  bool empty() const { return sectors_.empty(); }
  std::size_t size() const { return sectors_.size(); }
  // Sectors found but not kept, the list being full.
  std::size_t dropped() const { return dropped_; }
  // Whether the search for bad sectors was cut short (a time bound reached):
  // there may be more than found.
  bool searchCut() const { return searchCut_; }
  void MarkSearchCut() { searchCut_ = true; }
  // Whether the list holds every bad sector that was met.
  bool complete() const { return dropped_ == 0 && !searchCut_; }

  // The cause noted for the sector holding offset; false when it is not bad.
  bool Find(std::uint64_t offset, BadSectorCause& cause) const;
  // Whether [offset, offset + length) touches a bad sector; with failing,
  // only one that reads as a data error.
  bool Touches(std::uint64_t offset, std::uint64_t length, bool failing = false) const;

  // The sectors in offset order, with their addresses in layout.
  std::vector<FoundBadSector> Sectors(const SectorLayout& layout) const;

 private:
  struct Entry {
    std::uint64_t offset;
    BadSectorCause cause;
  };
  std::uint32_t sectorBytes_;
  std::vector<Entry> sectors_;  // ascending by offset, sector-aligned
  std::size_t dropped_ = 0;
  bool searchCut_ = false;
};

// The 16 bytes flux-imaging tools repeat over a sector they could not read.
inline constexpr char kBadSectorFiller[] = "-=[BAD SECTOR]=-";
inline constexpr std::size_t kBadSectorFillerBytes = 16;

// Whether size bytes (a whole sector) are the filler repeated. Costs one
// compare of 16 bytes for a sector that is not.
bool IsBadSectorFiller(const std::uint8_t* sector, std::size_t size);

// The filler searched for over a whole raw image fed in pieces, in order
// and of any size, as it is read for its digests.
class FillerScan {
 public:
  // found: where sectors holding the filler go (its sector size is used).
  explicit FillerScan(BadSectorList& found, std::uint64_t startOffset = 0);
  void Update(const void* data, std::size_t size);

 private:
  BadSectorList& found_;
  std::uint64_t offset_;               // of the next byte fed
  std::vector<std::uint8_t> partial_;  // the start of a sector fed in pieces
};

}  // namespace qb
