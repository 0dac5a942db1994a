// What a drive holds, seen from the DOS services: a volume with a directory
// tree, files to read, a label and free space. A host folder and a FAT image
// or device are the two kinds; the services reach both only through Volume.
//
// Every result is a DOS code (0 = done): 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 18 no label, 19 write-protected,
// 21 not ready, 23 data error, 26 unknown media, 27 sector not found,
// 29 write fault, 31 general failure. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class OwnFileRule;

// A path on a volume: the names from the root down, as the user gave them
// (any case). The services have already split it at "\" and "/" and removed
// "." and ".." lexically, so no name here is "." or ".."; empty = the root.
// Volumes match each name case-insensitively against a directory's entries.
using DosPath = std::vector<std::string>;

// "\" and "/" both part the names of a path.
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The names of path between its separators; empty names are left out.
inline DosPath SplitDosPath(std::string_view path) {
  DosPath names;
  std::string name;
  for (char c : path) {
    if (IsPathSeparator(c)) {
      if (!name.empty()) names.push_back(std::move(name));
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

// A moment in host time (seconds since 1970 UTC). FAT volumes convert their
// local DOS date and time to and from it.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

// One directory entry as DOS shows it.
struct DirEntry {
  std::string name;        // 8.3 text in code page 437: "README.TXT", "UTIL", ".", ".."
  int attribute = 0;       // dos::kAttr* bits
  std::uint32_t size = 0;  // 0 for directories
  // As a FAT directory stores them, in the entry already read; 0 where the
  // volume stores none (a folder).
  std::uint16_t date = 0;  // DOS date: years since 1980, month, day
  std::uint16_t time = 0;  // DOS time: hours, minutes, seconds / 2
  std::uint32_t firstCluster = 0;
  // The long name in UTF-8 where the volume holds one: a FAT directory's
  // VFAT name, or a folder's host name when its DOS name is an alias or
  // differs in case; empty otherwise.
  std::string longName;
};

// What a FAT volume's boot sector says of it, for a record of the diskette.
struct VolumeFacts {
  int fatType = 12;  // 12, 16 or 32
  std::uint32_t bytesPerSector = 512;
  std::uint32_t sectorsPerCluster = 1;
  std::uint32_t totalSectors = 0;
  int mediaByte = 0;
  std::uint32_t serial = 0;
  std::string oemName;  // the 8 bytes, trailing blanks and NULs cut; empty when none
};

// What tells one diskette in a drive from another: the host file, device
// or folder behind the drive (its device and inode numbers) and the serial
// number a FAT boot sector carries (0 for none, and for folders).
struct VolumeIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t serial = 0;
  bool operator==(const VolumeIdentity&) const = default;
};

// Why a volume refused a write as damaged (19 with a reason): the entry whose
// cluster chain is at fault, and what is wrong with it. Freeing or writing
// such a chain could give another entry's clusters to the next file.
struct VolumeDamage {
  enum class Kind {
    kNone,
    kSharedWithFile,    // another file's chain reaches some of its clusters
    kSharedWithFolder,  // a folder's does
    kLoops,             // the chain comes back to a cluster it passed
    kStray,             // it reaches a cluster that is free, reserved or out of range
    kTooLong,           // it has more clusters than the file's size needs
  };
  Kind kind = Kind::kNone;
  DosPath path;  // the entry; empty for the root folder
};

class VolumeSectors;

// A file open for reading. It keeps what it needs itself and may outlive the
// Volume that opened it (handles live across service calls).
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Reads up to size bytes from offset into data; fewer only at the end of
  // the file (count tells). 0, or 23/27/... on a damaged or vanished medium.
  [[nodiscard]] virtual int ReadAt(std::uint32_t offset, char* data, std::size_t size,
                                   std::size_t& count) = 0;
  virtual std::uint32_t Size() const = 0;
  virtual FileTime Time() const = 0;
};

// A new file being written. Nothing appears under the file's name until
// Commit succeeds; a writer destroyed without Commit removes what it wrote
// and leaves any older file of that name untouched.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Appends all size bytes. 0, or 19/29/31 (a full disk is 31).
  [[nodiscard]] virtual int Write(const char* data, std::size_t size) = 0;
  // Gives the file the time stamp and puts it in place under its name,
  // replacing an older file. 0 or a code; after a failure nothing changed.
  [[nodiscard]] virtual int Commit(const FileTime& time) = 0;
};

// The diskette in a drive, opened for one service call (so a swapped
// diskette is seen at the next call).
class Volume {
 public:
  virtual ~Volume() = default;

  // The entries of a directory in the volume's own order: "." and ".." first
  // in a subdirectory, never the volume label. 3 when dir is not a directory.
  // Entries the volume finds damaged (such as a name no DOS could have
  // written) are left out and counted in damaged.
  [[nodiscard]] virtual int List(const DosPath& dir, std::vector<DirEntry>& entries,
                                 int& damaged) = 0;
  [[nodiscard]] int List(const DosPath& dir, std::vector<DirEntry>& entries) {
    int damaged = 0;
    return List(dir, entries, damaged);
  }

  // The entry that path names; the root gives attribute 16 and an empty
  // name. 2 when the last name is missing, 3 when a folder on the way is.
  [[nodiscard]] virtual int Stat(const DosPath& path, DirEntry& entry) = 0;

  // Opens an existing file for reading. 2, 3, or 5 for a directory.
  [[nodiscard]] virtual int OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) = 0;

  // Starts a new file that will replace file when committed (the copy
  // destination). 5 when the name belongs to a folder or to a file DOS would
  // not replace (read-only; on a FAT volume hidden or system too), or the
  // directory is full; 19 when write-protected; 3 for a missing folder.
  [[nodiscard]] virtual int CreateFile(const DosPath& file,
                                       std::unique_ptr<FileWriter>& writer) = 0;

  // Creates an empty file that must not exist yet (the write test before a
  // label is written). 5 when the name is taken or the directory is full,
  // 19 when write-protected.
  [[nodiscard]] virtual int CreateEmptyFile(const DosPath& file) = 0;

  // Deletes a file. 2, 3, 5 for a directory or a read-only file, 19.
  [[nodiscard]] virtual int DeleteFile(const DosPath& file) = 0;

  // The label, up to 11 characters without trailing blanks. 18 when none.
  [[nodiscard]] virtual int ReadLabel(std::string& label) = 0;
  // Sets the label (11 characters, blank-padded), replacing an older one.
  [[nodiscard]] virtual int WriteLabel(std::string_view label) = 0;
  // Removes the label; 0 also when there is none.
  [[nodiscard]] virtual int DeleteLabel() = 0;

  // Free bytes on the volume in 64 bits (the services decide what fits).
  [[nodiscard]] virtual int FreeSpace(std::uint64_t& bytes) = 0;

  // What tells this diskette from another in the same drive.
  [[nodiscard]] virtual int Identity(VolumeIdentity& identity) = 0;
  // The boot sector's description; 5 for a volume without one (a folder).
  [[nodiscard]] virtual int Facts(VolumeFacts& /*facts*/) { return 5; }

  // Why the last write was refused when the volume found a chain it would
  // free or write into damaged (the write gave 19); kNone otherwise.
  virtual VolumeDamage WriteDamage() const { return {}; }
  // Keeps the program's own files, as rule tells them, from every delete,
  // replace or new file this volume makes on the host: such a write fails
  // with 5 before it touches anything, and refused then names the file.
  // Only the volumes over host folders write host files.
  virtual void ProtectOwnFiles(const OwnFileRule* /*rule*/, std::string* /*refused*/) {}

  // The sectors beneath a volume read from sectors (volume_sectors.h);
  // nullptr for a folder. Lives as long as the volume.
  virtual VolumeSectors* Sectors() { return nullptr; }
};

// Opens what host_path holds now: a folder becomes a folder volume, a FAT
// image or block device a FAT volume, an archival or compressed image the
// read-only FAT volume it decodes to. 21 when the path does not exist (an
// empty drive), 26 when it holds nothing the program can read as a volume.
// When the code alone does not tell the user why (an archive of several
// images, an image too large), problem gets a sentence that does; else it is
// cleared. limits, when given, bound the decoding of an image that needs it
// (else the usual limits apply). Defined in volume_open.cpp, the one place
// that knows every kind of volume.
struct DecodeLimits;
[[nodiscard]] int OpenVolume(const std::string& hostPath, std::unique_ptr<Volume>& volume,
                             std::string* problem = nullptr, const DecodeLimits* limits = nullptr);

}  // namespace qb
