// What a diskette holds as one read of it lists it: a record per entry, in
// the order the catalog keeps them, with what the walk had at hand of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/content_hash.h"
#include "platform/drive_backend.h"
#include "platform/image_kind.h"
#include "platform/volume_sectors.h"
#include "reading/member_facts.h"

namespace qb {

// One entry of a diskette: a file in one of its folders, or a member of an
// archive the read looked into.
struct DisketteEntry {
  std::string name;           // 12 characters, blank-padded, as catalogued
  std::uint32_t folder = 0;   // where it lies: an index into DisketteContents::folders
  std::int32_t archive = -1;  // a member: the index of its archive's entry; a file: -1
  // As the directory entry gives them; 0 for an archive member.
  int attribute = 0;
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS date and time as stored; 0 where the drive stores none
  std::uint16_t time = 0;
  std::uint32_t firstCluster = 0;
  // A file's long name in UTF-8 (DirEntry::longName); empty when none.
  std::string longName;
  // A member: what its header says (its name uncut, sizes, method, date,
  // CRC); none for a file.
  std::optional<MemberFacts> member;
  // A file read for its digests: its contents' digests (none when it could
  // not be read whole), where its bytes lie in the image (a FAT volume),
  // and whether they touch a bad sector. Nothing of this for a member.
  std::optional<ContentDigests> digests;
  std::vector<ImageRun> runs;
  bool onBadSector = false;
};

// Where a diskette was read from and what it is.
struct DisketteSource {
  enum class Kind { kImageFile, kFolder, kDevice };
  std::string hostPath;  // absolute
  Kind kind = Kind::kImageFile;
  ImageKind imageKind = ImageKind::kRaw;  // of an image file
  std::optional<std::int64_t> imageSize;  // of an image file, as it was read
  std::optional<std::int64_t> imageMtimeNs;
  // A folder's device and inode: which folder it was.
  std::optional<std::uint64_t> device;
  std::optional<std::uint64_t> inode;
  std::optional<VolumeFacts> volume;  // a FAT volume's boot sector; none for a folder
  // Taken when the read hashes: the image file (or device) as stored and,
  // for an archival or compressed image, its decoded sectors.
  std::optional<ContentDigests> image;
  std::optional<ContentDigests> decoded;
};

// What a read of a diskette found.
struct DisketteContents {
  std::vector<DisketteEntry> entries;  // in walk order
  // The folders read, as "A:\SUB\", in walk order: the one the read began
  // at first.
  std::vector<std::string> folders;
  std::vector<std::string> unreadable;  // places that could not be read, "A:\SUB\"
  std::int32_t freeBytes = -1;          // -1 when unknown or too large for 32 bits
  DisketteSource source;
  // Whether every file that could be read was hashed.
  bool hashed = false;
  // The sectors found bad while it was read, in image order.
  std::vector<FoundBadSector> badSectors;
};

// The path of a file entry on its diskette, from the root: "\SUB\FILE.TXT"
// (its folder without the drive, and its name without trailing blanks); for
// a member, the path of its archive.
std::string PathOnDiskette(const DisketteContents& contents, const DisketteEntry& entry);

// The files (not members) whose bytes touch a bad sector.
std::size_t FilesOnBadSectors(const DisketteContents& contents);

// The entries' names in order, as the catalog stores them.
std::vector<std::string> EntryNames(const DisketteContents& contents);

}  // namespace qb
