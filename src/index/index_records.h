// What the collection index holds of one diskette and of each entry of its
// catalog list: plain records, filled by whoever reads a diskette and given
// back by the index as they were written.
//
// Texts are stored as given (the reader of a diskette gives UTF-8); names of
// files on a diskette are in the catalog's own form ("\SUB\FILE.TXT").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/fingerprint.h"
#include "platform/image_kind.h"

namespace qb {

// What a diskette was read from.
enum class SourceKind {
  kRawImage,  // the sectors as they are
  kImageDisk,
  kTeleDisk,
  kCopyQm,
  kApriDisk,
  kCfi,
  kCpcEmu,
  kCpcEmuExtended,
  kGzip,  // a compressed image or an archive holding one
  kBzip2,
  kXz,
  kZip,
  kSevenZip,
  kFolder,  // a host folder read as a diskette
  kBlockDevice,
};

// The word the index stores for a kind ("raw", "imagedisk", ... "device").
std::string_view SourceKindName(SourceKind kind);
// The kind a stored word names; nullopt for any other word.
std::optional<SourceKind> SourceKindNamed(std::string_view name);
// The kind of an image file whose content is of the given kind.
SourceKind SourceKindOfImage(ImageKind kind);

// The three digests of some bytes; each may be unknown. md5 and sha1 are
// lowercase hex (32 and 40 digits), empty when not known.
struct Hashes {
  std::optional<std::uint32_t> crc32;
  std::string md5;
  std::string sha1;
  bool operator==(const Hashes&) const = default;
};

// Whether two descriptions of some bytes (one stored, one wanted) are of the
// same bytes: they agree in each digest that both have, and both have one at
// least.
bool HashesAgree(const Hashes& stored, const Hashes& wanted);

// The boot sector's description of a FAT volume.
struct FatVolumeFacts {
  int fatType = 12;  // 12, 16 or 32
  int bytesPerSector = 512;
  int sectorsPerCluster = 1;
  std::int64_t totalSectors = 0;
  int mediaByte = 0xF0;
  std::uint32_t serial = 0;
  std::string oemName;  // the 8 bytes as text, trailing blanks cut
  bool operator==(const FatVolumeFacts&) const = default;
};

// A sector that could not be read, where the diskette's geometry puts it.
struct BadSector {
  int cylinder = 0;
  int head = 0;
  int sector = 0;
  std::int64_t offset = 0;  // byte offset in the (decoded) image
  bool operator==(const BadSector&) const = default;
};

// One piece of a file's bytes in the image: fileOffset..+length of the file
// lie at imageOffset..+length of the image.
struct ByteRun {
  std::int64_t fileOffset = 0;
  std::int64_t imageOffset = 0;
  std::int64_t length = 0;
  bool operator==(const ByteRun&) const = default;
};

// What a member's archive header says beyond the entry's own fields.
struct ArchiveMember {
  std::string archivePath;  // the archive's path on the diskette ("\SUB\A.ZIP")
  std::int64_t compressedSize = 0;
  std::string method;                      // as the archive names it ("deflate", "lh5"...)
  std::optional<std::uint32_t> headerCrc;  // the CRC the header holds (CRC-32 or CRC-16)
  bool operator==(const ArchiveMember&) const = default;
};

// One entry of a disk's catalog list, in full.
struct IndexedEntry {
  // A file: its full path from the root ("\SUB\FILE.TXT"). A member: its
  // stored path and name in the archive, not cut.
  std::string path;
  std::string shortName;      // the 8.3 name ("FILE.TXT")
  std::string longName;       // the long (VFAT) name, empty when there is none
  std::int64_t size = 0;      // bytes; a member's original size
  std::uint16_t dosDate = 0;  // as stored in the directory or the header
  std::uint16_t dosTime = 0;
  std::uint8_t attributes = 0;
  std::optional<std::uint32_t> firstCluster;  // files on a FAT volume
  std::optional<ArchiveMember> member;        // set for an archive member
  Hashes hashes;                              // of the contents
  bool onBadSector = false;                   // touches a sector that could not be read
  std::vector<ByteRun> runs;                  // where its bytes lie in a raw image
  bool operator==(const IndexedEntry&) const = default;
};

// One reading of one diskette.
struct IndexedDisk {
  std::string name;  // as catalogued (trailing blanks cut)
  // Of the catalog list the entries describe (ListFingerprint).
  Fingerprint fingerprint;
  std::string sourcePath;  // absolute host path of the image, folder or device
  SourceKind sourceKind = SourceKind::kRawImage;
  std::optional<std::int64_t> imageSize;     // the image file's, as it was read
  std::optional<std::int64_t> imageMtimeNs;  // ns since the epoch
  std::optional<FatVolumeFacts> volume;      // none for a folder
  std::int64_t readTime = 0;                 // s since the epoch
  std::string programVersion;
  bool hashed = false;                      // every readable file's hashes were taken
  Hashes image;                             // of the image file as stored
  std::optional<std::int64_t> decodedSize;  // an archival or compressed image:
  Hashes decoded;                           // its raw sector image
  std::vector<BadSector> badSectors;
  // A folder: which one it was (its device and inode), so that another
  // folder at its path is never taken for it.
  std::optional<std::int64_t> sourceDevice;
  std::optional<std::int64_t> sourceInode;
  bool operator==(const IndexedDisk&) const = default;
};

}  // namespace qb
