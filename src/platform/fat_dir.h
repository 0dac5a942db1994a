// FAT directories: the 32-byte entries, their 8.3 names and DOS time stamps,
// and the slots of a directory read in on-disk order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_backend.h"
#include "platform/fat_boot.h"

namespace qb {

class FatDevice;
class FatTable;

inline constexpr std::size_t kDirEntryBytes = 32;
inline constexpr std::uint8_t kDeletedMark = 0xE5;
inline constexpr std::uint8_t kLongNameAttribute = 0x0F;
// DOS never lets a directory grow past this many entries.
inline constexpr std::size_t kMaxDirEntries = 65536;

// An 11-byte directory name: eight name and three extension bytes, blank-padded.
using FatName = std::array<std::uint8_t, 11>;

// One 32-byte slot of a directory and where it lies in the volume.
struct FatSlot {
  std::uint64_t offset = 0;
  std::uint32_t cluster = 0;  // the directory cluster it lies in; 0: the fixed root
  std::array<std::uint8_t, kDirEntryBytes> bytes{};

  bool IsEnd() const { return bytes[0] == 0x00; }
  bool IsFree() const { return bytes[0] == 0x00 || bytes[0] == kDeletedMark; }
  bool IsLongName() const { return (bytes[11] & 0x3F) == kLongNameAttribute; }
  // A live short entry: not free, not a piece of a long name.
  bool IsEntry() const { return !IsFree() && !IsLongName(); }
  int Attribute() const { return bytes[11]; }
  bool IsLabel() const { return (bytes[11] & 0x08) != 0; }
  FatName Name() const;  // as stored, with a leading 05h turned back into E5h
  std::uint32_t FirstCluster(int fatBits) const;
  std::uint32_t Size() const { return Le32(bytes.data() + 28); }
  std::uint32_t DosTime() const { return Le16(bytes.data() + 22); }
  std::uint32_t DosDate() const { return Le16(bytes.data() + 24); }
};

// The live entries of a directory, in order, up to its end mark.
std::vector<const FatSlot*> LiveEntries(const std::vector<FatSlot>& slots);
// The first live entry of a directory (no label) whose name is name, also
// one left out of listings as damage: the entry a new file of that name
// would replace. nullptr when there is none.
const FatSlot* EntryNamed(const std::vector<FatSlot>& slots, const FatName& name);

// The VFAT long name in UTF-8 that the slots right before slots[index] give
// it: pieces numbered 1, 2, ... backwards from it, the last one marked, all
// with the checksum of its stored name. Empty when there is none or the
// pieces do not make a whole name (an orphan left by a program that knew no
// long names is no name of this entry).
std::string LongNameOf(const std::vector<FatSlot>& slots, std::size_t index);

// "README.TXT", "UTIL", "." and ".." from the stored name.
std::string ShortName(const FatName& name);
// The stored form of a name the user typed, upper-cased and cut to 8.3 as
// DOS does. False when the name cannot be a file name.
bool ToFatName(std::string_view text, FatName& name);
// Whether DOS could have written a stored name: "." or "..", or characters
// DOS allows in names, not starting with a blank. Any other name is damage.
bool IsDosName(const FatName& name);
// The "." and ".." entries of a subdirectory.
bool IsDotName(const FatName& name);
// Names compare as DOS compares them: letters a-z equal their capitals.
bool SameName(const FatName& a, const FatName& b);

FileTime FromDosTime(std::uint32_t date, std::uint32_t time);
// A moment as a local DOS date and time, to the even second below it. DOS
// stamps run from 1980 to 2107: a moment before takes the first stamp, one
// after the last.
void ToDosTime(const FileTime& moment, std::uint32_t& date, std::uint32_t& time);
// The local time now in DOS form.
void DosNow(std::uint32_t& date, std::uint32_t& time);

// Puts a stored name into an entry (a leading E5h as 05h, since E5h marks
// a deleted entry).
void StoreName(FatSlot& slot, const FatName& name);
// The index of the first free slot, or -1.
long FreeSlot(const std::vector<FatSlot>& slots);
// Writes the first size bytes of a slot, inside the directory it lies in.
[[nodiscard]] int WriteSlot(FatDevice& device, const FatGeometry& geometry, const FatSlot& slot,
                            const void* bytes, std::size_t size);
// Writes a new entry into the free slot at index, keeping the directory's
// end mark after it: the slot after may be written too.
[[nodiscard]] int PutEntry(FatDevice& device, const FatGeometry& geometry,
                           const std::vector<FatSlot>& slots, std::size_t index,
                           const FatSlot& entry);

// Reads every slot of a directory: the fixed root (cluster 0 on FAT12 and
// FAT16) or a cluster chain. 0 or a DOS code.
[[nodiscard]] int ReadDirectory(FatDevice& device, FatTable& fat, const FatGeometry& geometry,
                                std::uint32_t firstCluster, std::vector<FatSlot>& slots);
// The slots of a directory's clusters, given in order, up to the cluster
// that holds its end mark and at most as many as a directory may hold. 0 or
// a DOS code, slots then holding what was read before the failure.
[[nodiscard]] int ReadDirectoryClusters(FatDevice& device, const FatGeometry& geometry,
                                        const std::vector<std::uint32_t>& clusters,
                                        std::vector<FatSlot>& slots);

}  // namespace qb
