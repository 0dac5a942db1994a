/*
 * Reads FAT directories into slot vectors, interprets their 32-byte entries, and writes single
 * entries back. ReadDirectory either reads the fixed FAT12/FAT16 root in one read or walks the
 * directory's cluster chain through FatTable and hands it to ReadDirectoryClusters. Both fill
 * slots through AddSlots, which records each slot's absolute volume offset and directory cluster,
 * so WriteSlot and PutEntry can later rewrite one slot in place. LiveEntries, EntryNamed,
 * LongNameOf and FreeSlot all index into that vector in on-disk order. The name helpers convert
 * between typed text, the 11-byte stored form and display text, swapping a leading E5h with 05h on
 * the way.
 */
#include "platform/fat_dir.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/cp437.h"
#include "platform/dos_codes.h"
#include "platform/fat_device.h"
#include "platform/fat_table.h"
#include "platform/text.h"

namespace qb {

namespace {

std::uint8_t Upper(std::uint8_t c) {
  return static_cast<std::uint8_t>(UpperCased(static_cast<char>(c)));
}

// The bytes DOS never allows in a name: control codes and "*+,./:;<=>?[\]|.
// A table, as every name of every directory read is checked byte by byte.
constexpr std::array<bool, 256> kForbiddenInName = [] {
  // Value-initialised, so every byte starts allowed, and the whole table is built at compile time.
  std::array<bool, 256> forbidden{};
  for (std::size_t c = 0; c < 0x20; ++c) forbidden[c] = true;
  // The cast keeps each index in 0..255; bytes from 80h up and the blank stay allowed, and callers
  // deal with blanks themselves.
  for (const char c : std::string_view("\"*+,./:;<=>?[\\]|"))
    forbidden[static_cast<unsigned char>(c)] = true;
  return forbidden;
}();

bool ValidNameChar(std::uint8_t c) { return !kForbiddenInName[c]; }

// Set in the ordinal byte of the piece that holds the end of the name; the low five bits carry the
// piece number.
constexpr std::uint8_t kLastLongPiece = 0x40;
constexpr std::size_t kMostLongPieces = 20;  // 255 characters, 13 a piece
// Where a piece's 13 UCS-2 characters lie in its slot.
constexpr std::array<std::size_t, 13> kLongNameOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                          18, 20, 22, 24, 28, 30};

// Rotates the sum right by one bit and then adds each of the 11 stored name bytes; for example a
// sum of 3 becomes 128 + 1 = 129 before the next byte is added.
std::uint8_t ShortNameChecksum(const FatSlot& slot) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + slot.bytes[i]);
  }
  return sum;
}

}  // namespace

FatName FatSlot::Name() const {
  FatName name;
  std::memcpy(name.data(), bytes.data(), name.size());
  // A stored 05h stands for a name whose first byte really is E5h, since E5h itself marks a
  // deleted slot.
  if (name[0] == 0x05) name[0] = kDeletedMark;
  return name;
}

// The low 16 bits lie at byte 26 and, on FAT32 only, the high 16 at byte 20; with 1 at byte 20 and
// 2 at byte 26, FAT32 gives 10002h while FAT16 gives 2.
std::uint32_t FatSlot::FirstCluster(int fatBits) const {
  std::uint32_t first = Le16(bytes.data() + 26);
  if (fatBits == 32) first |= Le16(bytes.data() + 20) << 16;
  return first & 0x0FFFFFFF;
}

std::string LongNameOf(const std::vector<FatSlot>& slots, std::size_t index) {
  if (index >= slots.size()) return {};
  const std::uint8_t checksum = ShortNameChecksum(slots[index]);
  std::u16string units;
  bool ended = false;
  for (std::size_t piece = 1; piece <= kMostLongPieces && !ended; ++piece) {
    // Running into the start of the directory before the marked last piece means there is no whole
    // name.
    if (piece > index) return {};
    const FatSlot& slot = slots[index - piece];
    // Piece k must sit k slots before the entry, be a live long-name slot, carry the entry's
    // checksum and hold k in its low five bits.
    if (slot.IsFree() || !slot.IsLongName() || slot.bytes[13] != checksum ||
        (slot.bytes[0] & 0x1F) != piece)
      return {};
    ended = (slot.bytes[0] & kLastLongPiece) != 0;
    // The 13 characters lie in three runs: five at bytes 1 to 9, six at 14 to 24 and two at 28 and
    // 30.
    for (const std::size_t at : kLongNameOffsets) {
      const auto unit = static_cast<char16_t>(Le16(slot.bytes.data() + at));
      if (unit == 0 || unit == 0xFFFF) break;
      units.push_back(unit);
    }
    // Only the last piece may end before its 13 characters.
    if (!ended && units.size() != piece * kLongNameOffsets.size()) return {};
  }
  // If 20 pieces pass without the last-piece mark, the name is rejected.
  if (!ended || units.empty()) return {};
  std::string name;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Combines a surrogate pair, e.g. D83Dh DE00h gives 10000h + (3Dh << 10) + 200h = 1F600h.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // half a pair stands for nothing
    }
    AppendUtf8(name, cp);
  }
  return name;
}

// Returns pointers into slots, which stay usable only while that vector is not resized; deleted
// and long-name slots are skipped.
std::vector<const FatSlot*> LiveEntries(const std::vector<FatSlot>& slots) {
  std::vector<const FatSlot*> live;
  for (const FatSlot& slot : slots) {
    if (slot.IsEnd()) break;
    if (slot.IsEntry()) live.push_back(&slot);
  }
  return live;
}

const FatSlot* EntryNamed(const std::vector<FatSlot>& slots, const FatName& name) {
  for (const FatSlot* slot : LiveEntries(slots)) {
    // Matching ignores case through SameName; the returned pointer points into slots.
    if (!slot->IsLabel() && SameName(slot->Name(), name)) return slot;
  }
  return nullptr;
}

// Trailing blanks are cut from both parts: "README  TXT" gives "README.TXT", "UTIL" with eight
// blanks of padding gives "UTIL", and "." padded gives ".".
std::string ShortName(const FatName& name) {
  std::size_t base = 8;
  while (base > 0 && name[base - 1] == ' ') --base;
  std::size_t ext = 3;
  while (ext > 0 && name[8 + ext - 1] == ' ') --ext;
  std::string text(name.begin(), name.begin() + base);
  if (ext > 0) {
    text += '.';
    text.append(name.begin() + 8, name.begin() + 8 + ext);
  }
  return text;
}

// Splits at the first dot. A longer base or extension is checked in full but cut to 8 and 3, so
// "longfilename.text" becomes "LONGFILETEX". A second dot, an empty base (".", ".profile") or a
// leading blank is refused; "abc." gives "ABC".
bool ToFatName(std::string_view text, FatName& name) {
  name.fill(' ');
  if (text.empty()) return false;
  const std::size_t dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(base[i]);
    if (!ValidNameChar(c)) return false;
    if (i < 8) name[i] = Upper(c);
  }
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(ext[i]);
    if (!ValidNameChar(c)) return false;
    if (i < 3) name[8 + i] = Upper(c);
  }
  if (name[0] == ' ') return false;
  return true;
}

bool IsDotName(const FatName& name) {
  static constexpr FatName kDot = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  static constexpr FatName kDotDot = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Compared byte for byte, with no case folding.
  return name == kDot || name == kDotDot;
}

bool IsDosName(const FatName& name) {
  // Checked first, since '.' is among the forbidden bytes.
  if (IsDotName(name)) return true;
  if (name[0] == ' ') return false;
  for (const std::uint8_t c : name) {
    if (c != ' ' && !ValidNameChar(c)) return false;
  }
  return true;
}

bool SameName(const FatName& a, const FatName& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The date holds the year since 1980 in bits 15-9, the month in 8-5 and the day in 4-0. The time
// holds hours in 15-11, minutes in 10-5 and seconds halved in 4-0. An out-of-range month becomes
// January and day 0 becomes day 1; mktime normalises any other overflow, such as minute 63.
FileTime FromDosTime(std::uint32_t date, std::uint32_t time) {
  std::tm tm{};
  tm.tm_year = 80 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int day = static_cast<int>(date & 0x1F);
  tm.tm_mon = (month >= 1 && month <= 12) ? month - 1 : 0;
  tm.tm_mday = day >= 1 ? day : 1;
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((time & 0x1F) * 2);
  // Lets mktime decide whether daylight saving applies to that local time.
  tm.tm_isdst = -1;
  FileTime result;
  const std::time_t t = std::mktime(&tm);
  // When mktime cannot represent the moment, the result falls back to 0 seconds.
  result.seconds = t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
  return result;
}

void ToDosTime(const FileTime& moment, std::uint32_t& date, std::uint32_t& time) {
  const auto seconds = static_cast<std::time_t>(moment.seconds);
  std::tm tm{};
  // A moment too far off for the calendar lies on the side its sign says.
  const bool known = localtime_r(&seconds, &tm) != nullptr;
  const int year = known ? tm.tm_year + 1900 : (moment.seconds < 0 ? 0 : 9999);
  if (year < 1980) {
    date = (1 << 5) | 1;  // 1980-01-01 00:00:00
    time = 0;
    return;
  }
  if (year > 2107) {
    date = (127 << 9) | (12 << 5) | 31;  // 2107-12-31 23:59:58
    time = (23 << 11) | (59 << 5) | 29;
    return;
  }
  // Seconds are halved, so an odd second is stamped as the even one below it.
  date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

void DosNow(std::uint32_t& date, std::uint32_t& time) {
  ToDosTime(FileTime{static_cast<std::int64_t>(std::time(nullptr)), 0}, date, time);
}

// The caller's other bytes in the slot are left as they are; only the first 11 are written.
void StoreName(FatSlot& slot, const FatName& name) {
  std::memcpy(slot.bytes.data(), name.data(), name.size());
  if (slot.bytes[0] == kDeletedMark) slot.bytes[0] = 0x05;
}

// Both deleted slots and end marks count as free, so the index found may be the end mark, which
// PutEntry then moves.
long FreeSlot(const std::vector<FatSlot>& slots) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].IsFree()) return static_cast<long>(i);
  }
  return -1;
}

int WriteSlot(FatDevice& device, const FatGeometry& geometry, const FatSlot& slot,
              const void* bytes, std::size_t size) {
  // slot.offset is already an absolute volume offset; the extent of the slot's directory cluster
  // (0 for the fixed root) goes with it.
  return device.Write(geometry.DirectoryExtent(slot.cluster), slot.offset, bytes, size);
}

int PutEntry(FatDevice& device, const FatGeometry& geometry, const std::vector<FatSlot>& slots,
             std::size_t index, const FatSlot& entry) {
  // index must be within slots; it is not checked here. The end state is read before the write,
  // because the entry overwrites that byte.
  const bool wasEnd = slots[index].IsEnd();
  if (const int rc =
          WriteSlot(device, geometry, slots[index], entry.bytes.data(), kDirEntryBytes)) {
    return rc;
  }
  // Whatever lies past an end mark was never part of the directory; keep it out.
  if (wasEnd && index + 1 < slots.size() && !slots[index + 1].IsEnd()) {
    const std::uint8_t end = 0;
    if (const int rc = WriteSlot(device, geometry, slots[index + 1], &end, 1)) return rc;
  }
  return 0;
}

namespace {

// Appends the slots of bytes, read at offset in the directory cluster
// cluster (0: the fixed root); true when one of them is the end mark.
bool AddSlots(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t cluster,
              std::vector<FatSlot>& slots) {
  // Filled in place: a diskette's walk reads its root many times over.
  const std::size_t count = bytes.size() / kDirEntryBytes;
  // Appends after any slots already present, so offsets from several reads join in order.
  const std::size_t base = slots.size();
  slots.resize(base + count);
  bool ended = false;
  for (std::size_t k = 0; k < count; ++k) {
    FatSlot& slot = slots[base + k];
    slot.offset = offset + k * kDirEntryBytes;
    slot.cluster = cluster;
    std::memcpy(slot.bytes.data(), bytes.data() + k * kDirEntryBytes, kDirEntryBytes);
    // All of the buffer's slots are still copied after an end mark is seen; only the return value
    // records it.
    ended = ended || slot.IsEnd();
  }
  return ended;
}

}  // namespace

int ReadDirectoryClusters(FatDevice& device, const FatGeometry& geometry,
                          const std::vector<std::uint32_t>& clusters, std::vector<FatSlot>& slots) {
  slots.clear();
  const std::uint32_t perCluster = geometry.clusterBytes / kDirEntryBytes;
  std::vector<std::uint8_t> buffer(geometry.clusterBytes);
  // With 512-byte clusters (16 slots), at most min(chain length, 4097) × 16 slots are reserved.
  slots.reserve(std::min<std::size_t>(clusters.size(), kMaxDirEntries / perCluster + 1) *
                perCluster);
  for (const std::uint32_t cluster : clusters) {
    // The cap is checked before each cluster, so the vector may pass kMaxDirEntries by less than
    // one cluster's slots.
    if (slots.size() >= kMaxDirEntries) break;
    if (const int rc = device.Read(geometry.ClusterOffset(cluster), buffer.data(), buffer.size())) {
      return rc;
    }
    // The same volume offset used for the read becomes the base of the slots' offsets.
    if (AddSlots(buffer, geometry.ClusterOffset(cluster), cluster, slots)) break;
  }
  return 0;
}

int ReadDirectory(FatDevice& device, FatTable& fat, const FatGeometry& geometry,
                  std::uint32_t firstCluster, std::vector<FatSlot>& slots) {
  slots.clear();
  // FAT12 and FAT16 keep the root in a fixed area of rootEntries slots; on FAT32 a first cluster
  // of 0 means the root chain at rootCluster.
  if (firstCluster == 0 && geometry.fatBits != 32) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(geometry.rootEntries) *
                                     kDirEntryBytes);
    if (const int rc = device.Read(geometry.RootOffset(), buffer.data(), buffer.size())) return rc;
    slots.reserve(geometry.rootEntries);
    // The whole root is kept even past its end mark; the return value is not needed here.
    AddSlots(buffer, geometry.RootOffset(), 0, slots);
    return 0;
  }
  if (firstCluster == 0) firstCluster = geometry.rootCluster;
  const std::uint32_t perCluster = geometry.clusterBytes / kDirEntryBytes;
  // Rounds up: with 4096-byte clusters (128 slots each), the chain is cut at 512 clusters.
  const auto limit = static_cast<std::uint32_t>((kMaxDirEntries + perCluster - 1) / perCluster);
  std::vector<std::uint32_t> chain;
  // A chain error returns before any cluster is read, leaving slots empty.
  if (const int rc = fat.Chain(firstCluster, limit, chain)) return rc;
  return ReadDirectoryClusters(device, geometry, chain, slots);
}

}  // namespace qb
