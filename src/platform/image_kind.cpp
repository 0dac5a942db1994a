#include "platform/image_kind.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dos_codes.h"
#include "platform/fat_boot.h"
#include "platform/file.h"

namespace qb {

namespace {

constexpr std::size_t kHeadBytes = 512;
// A CFI file of the largest diskette is some 3 MB; anything much larger is
// not looked through.
constexpr std::uint64_t kMaxCfiBytes = 8u << 20;
constexpr std::uint32_t kMaxCfiTracks = 2 * 256;
constexpr std::uint32_t kMaxCfiTrackBytes = 64 * 1024;

struct Signature {
  ImageKind kind;
  std::string_view bytes;
};

// The one-sided test of every kind that has a signature at its start.
constexpr std::array<Signature, 10> kSignatures = {{
    {ImageKind::kImageDisk, "IMD "},
    {ImageKind::kCopyQm, std::string_view("CQ\x14", 3)},
    {ImageKind::kApriDisk, std::string_view("ACT Apricot disk image\x1a\x04", 24)},
    {ImageKind::kCpcDsk, "MV - CPC"},
    {ImageKind::kExtendedDsk, "EXTENDED CPC DSK File"},
    {ImageKind::kGzip, std::string_view("\x1f\x8b", 2)},
    {ImageKind::kXz, std::string_view("\xfd"
                                      "7zXZ\x00",
                                      6)},
    {ImageKind::kZip, std::string_view("PK\x03\x04", 4)},
    {ImageKind::kZip, std::string_view("PK\x05\x06", 4)},  // an empty zip
    {ImageKind::kSevenZip, std::string_view("7z\xbc\xaf\x27\x1c", 6)},
}};

bool StartsWith(const std::uint8_t* head, std::size_t size, std::string_view bytes) {
  return size >= bytes.size() && std::memcmp(head, bytes.data(), bytes.size()) == 0;
}

// The CRC of a TeleDisk header: polynomial A097h, starting from 0.
std::uint32_t TeleDiskCrc(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint32_t>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1;
      crc &= 0xFFFF;
    }
  }
  return crc;
}

bool IsTeleDisk(const std::uint8_t* head, std::size_t size) {
  if (size < 12) return false;
  if (!StartsWith(head, size, "TD") && !StartsWith(head, size, "td")) return false;
  return TeleDiskCrc(head, 10) == Le16(head + 10);
}

bool IsBzip2(const std::uint8_t* head, std::size_t size) {
  return size >= 4 && StartsWith(head, size, "BZh") && head[3] >= '1' && head[3] <= '9';
}

// A CFI file is nothing but tracks, each a 16-bit length and that many bytes
// of blocks: a 16-bit count, then either count bytes as they are or (top bit
// set) one byte repeated. Every track of a diskette expands to the same
// whole number of sectors, and the last track ends the file exactly.
bool IsCfi(const ReadBytes& read, std::uint64_t size) {
  if (size < 4 || size > kMaxCfiBytes) return false;
  std::vector<std::uint8_t> track;
  std::uint64_t at = 0;
  std::uint32_t tracks = 0;
  std::uint64_t trackBytes = 0;
  while (at < size) {
    std::uint8_t length[2];
    if (size - at < 2 || !read(at, length, 2)) return false;
    const std::uint32_t stored = Le16(length);
    at += 2;
    if (stored < 3 || stored > size - at || ++tracks > kMaxCfiTracks) return false;
    track.resize(stored);
    if (!read(at, track.data(), stored)) return false;
    at += stored;
    std::uint64_t expanded = 0;
    std::size_t i = 0;
    while (i < track.size()) {
      if (track.size() - i < 2) return false;
      const std::uint32_t count = Le16(track.data() + i);
      i += 2;
      const std::uint32_t bytes = count & 0x7FFF;
      if (bytes == 0) return false;
      const std::size_t given = (count & 0x8000) != 0 ? 1 : bytes;
      if (track.size() - i < given) return false;
      i += given;
      expanded += bytes;
      if (expanded > kMaxCfiTrackBytes) return false;
    }
    if (expanded % 128 != 0) return false;
    if (trackBytes == 0) trackBytes = expanded;
    if (expanded != trackBytes) return false;
  }
  return true;
}

}  // namespace

ImageKind DetectImageKind(const ReadBytes& read, std::uint64_t size) {
  std::array<std::uint8_t, kHeadBytes> head{};
  const std::size_t headBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, head.size()));
  if (!read(0, head.data(), headBytes)) return ImageKind::kRaw;
  for (const Signature& signature : kSignatures) {
    if (StartsWith(head.data(), headBytes, signature.bytes)) return signature.kind;
  }
  if (IsTeleDisk(head.data(), headBytes)) return ImageKind::kTeleDisk;
  if (IsBzip2(head.data(), headBytes)) return ImageKind::kBzip2;
  // A FAT boot sector is a raw image; only what is none is looked at as CFI.
  FatGeometry geometry;
  if (headBytes == kHeadBytes &&
      ParseBootSector(head.data(), headBytes, geometry) != dos::kUnknownMedia) {
    return ImageKind::kRaw;
  }
  return IsCfi(read, size) ? ImageKind::kCfi : ImageKind::kRaw;
}

ImageKind DetectImageKind(const std::uint8_t* data, std::size_t size) {
  return DetectImageKind(
      [&](std::uint64_t offset, void* into, std::size_t count) {
        if (offset > size || count > size - offset) return false;
        if (count != 0) std::memcpy(into, data + offset, count);
        return true;
      },
      size);
}

ImageKind DetectImageFileKind(const std::string& path) {
  File file;
  std::int64_t size = 0;
  if (file.Open(path, File::Mode::kRead) != 0 || file.Size(size) != 0) return ImageKind::kRaw;
  return DetectImageKind(
      [&](std::uint64_t offset, void* into, std::size_t count) {
        return file.ReadAt(static_cast<std::int64_t>(offset), into, count) == 0;
      },
      static_cast<std::uint64_t>(size));
}

bool IsPackedImage(ImageKind kind) {
  switch (kind) {
    case ImageKind::kGzip:
    case ImageKind::kBzip2:
    case ImageKind::kXz:
    case ImageKind::kZip:
    case ImageKind::kSevenZip: return true;
    default: return false;
  }
}

const char* DskDriverName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kImageDisk: return "imd";
    case ImageKind::kTeleDisk: return "tele";
    case ImageKind::kCopyQm: return "qm";
    case ImageKind::kApriDisk: return "apridisk";
    case ImageKind::kCfi: return "cfi";
    case ImageKind::kCpcDsk: return "dsk";
    case ImageKind::kExtendedDsk: return "edsk";
    default: return nullptr;
  }
}

}  // namespace qb
