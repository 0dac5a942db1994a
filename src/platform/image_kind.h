// What kind of diskette image a file holds, told by its content alone (never
// by its name): the archival formats of the field, compressed images and
// archives, or else a plain copy of the sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qb {

enum class ImageKind {
  kRaw,          // the sectors as they are, or nothing known
  kImageDisk,    // "IMD "
  kTeleDisk,     // "TD" (normal) or "td" (advanced compression), header CRC checked
  kCopyQm,       // "CQ" 14h
  kApriDisk,     // "ACT Apricot disk image" 1Ah 04h
  kCfi,          // no signature: a chain of run-length coded tracks
  kCpcDsk,       // "MV - CPC"
  kExtendedDsk,  // "EXTENDED CPC DSK File"
  kGzip,
  kBzip2,
  kXz,
  kZip,
  kSevenZip,
};

// Reads exactly size bytes at offset into data; false when they are not there.
using ReadBytes = std::function<bool(std::uint64_t offset, void* data, std::size_t size)>;

// The kind of the size bytes that read gives.
ImageKind DetectImageKind(const ReadBytes& read, std::uint64_t size);
ImageKind DetectImageKind(const std::uint8_t* data, std::size_t size);
// The kind of a regular file; kRaw when it cannot be read (the raw FAT path
// then reports why).
ImageKind DetectImageFileKind(const std::string& path);

// A compressed image or an archive holding one.
bool IsPackedImage(ImageKind kind);
// The libdsk driver that reads the kind, nullptr for the others.
const char* DskDriverName(ImageKind kind);

}  // namespace qb
