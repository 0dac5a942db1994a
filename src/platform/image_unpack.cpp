/*
 * Unpacks a compressed image, or an archive holding one, into one diskette image's bytes through
 * the libarchive functions that LoadArchiveLibrary gives. UnpackImage enables only the filter or
 * format for the kind and reads each entry, capped at maxBytes + 1 bytes. For zip and 7z it skips
 * entries that are not regular files or are encrypted, and those that HoldsDisketteImage rejects.
 * It returns 0 only when exactly one image was counted and it was within the limit.
 */
#include "platform/image_unpack.h"

#include <vector>

#include "platform/archive_library.h"
#include "platform/dos_codes.h"
#include "platform/fat_boot.h"
#include "platform/fat_device.h"

namespace qb {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

// Carries the library's free function, so the reader is freed on every return from UnpackImage.
struct ArchiveFree {
  decltype(&archive_read_free) readFree;
  void operator()(archive* a) const { readFree(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Only the formats and filters a diskette image comes in are enabled.
bool Enable(const ArchiveLibrary& l, archive* a, ImageKind kind) {
  switch (kind) {
    case ImageKind::kGzip:
      return l.supportFilterGzip(a) == ARCHIVE_OK && l.supportFormatRaw(a) == ARCHIVE_OK;
    case ImageKind::kBzip2:
      return l.supportFilterBzip2(a) == ARCHIVE_OK && l.supportFormatRaw(a) == ARCHIVE_OK;
    case ImageKind::kXz:
      return l.supportFilterXz(a) == ARCHIVE_OK && l.supportFormatRaw(a) == ARCHIVE_OK;
    case ImageKind::kZip: return l.supportFormatZip(a) == ARCHIVE_OK;
    case ImageKind::kSevenZip: return l.supportFormat7zip(a) == ARCHIVE_OK;
    default: return false;
  }
}

// Reads the current entry up to limit + 1 bytes: 0, or 23 when its data
// cannot be read.
int ReadEntry(const ArchiveLibrary& l, archive* a, std::uint64_t limit,
              std::vector<std::uint8_t>& data) {
  data.clear();
  std::vector<std::uint8_t> block(kBlockBytes);
  for (;;) {
    const la_ssize_t n = l.readData(a, block.data(), block.size());
    if (n < 0) return dos::kDataError;
    if (n == 0) return 0;
    // Cannot underflow: once data passes limit the loop returns, so here data.size() <= limit.
    // With limit 100, data at 90 and a 64 KB block, room is 11, data reaches 101 and the call
    // returns 0.
    const std::size_t room = static_cast<std::size_t>(limit + 1 - data.size());
    const std::size_t take = std::min(static_cast<std::size_t>(n), room);
    data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
    if (data.size() > limit) return 0;
  }
}

}  // namespace

bool HoldsDisketteImage(const std::shared_ptr<const DecodedImage>& bytes) {
  const std::vector<std::uint8_t>& data = bytes->bytes();
  const ImageKind kind = DetectImageKind(data.data(), data.size());
  // An archival format counts as an image without being parsed; any other recognized kind, such as
  // a nested archive, does not.
  if (DskDriverName(kind) != nullptr) return true;
  if (kind != ImageKind::kRaw) return false;
  FatDevice device;
  device.OpenDecoded(bytes);
  FatGeometry geometry;
  // A boot sector whose values make no sense is still a diskette's.
  const int rc = LocateFatVolume(device, geometry);
  return rc == 0 || rc == dos::kGeneralFailure;
}

int UnpackImage(int fd, ImageKind kind, std::uint64_t maxBytes, UnpackedImage& out) {
  out = UnpackedImage{};
  const ArchiveLibrary* l = LoadArchiveLibrary();
  if (l == nullptr) return dos::kGeneralFailure;
  const ArchivePtr reader(l->readNew(), ArchiveFree{l->readFree});
  if (reader == nullptr || !Enable(*l, reader.get(), kind)) return dos::kGeneralFailure;
  if (l->openFd(reader.get(), fd, kBlockBytes) != ARCHIVE_OK) return dos::kDataError;
  // gzip, bzip2 and xz use the raw format, which yields a single entry holding the decompressed
  // stream.
  const bool stream = !(kind == ImageKind::kZip || kind == ImageKind::kSevenZip);
  std::vector<std::uint8_t> data;
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = l->nextHeader(reader.get(), &entry)) == ARCHIVE_OK || rc == ARCHIVE_WARN) {
    if (!stream && (l->entryFiletype(entry) != AE_IFREG || l->entryIsEncrypted(entry))) {
      continue;
    }
    if (const int read = ReadEntry(*l, reader.get(), maxBytes, data)) return read;
    const bool over = data.size() > maxBytes;
    auto candidate = std::make_shared<const DecodedImage>(std::move(data), SectorLayout{});
    data = {};
    // A compressed stream is the image whatever it holds; in an archive only
    // diskette images count, beside read-me files and the like.
    if (!stream && !HoldsDisketteImage(candidate)) continue;
    ++out.images;
    // An oversized entry is still counted, so the end reports 26 with tooLarge set rather than a
    // plain missing image.
    if (over) {
      out.tooLarge = true;
    } else if (out.images == 1) {
      out.image = std::move(candidate);
    }
  }
  // A header error ends as a read error, even after an image was found.
  if (rc != ARCHIVE_EOF) return dos::kDataError;
  if (out.images != 1 || out.tooLarge) {
    out.image.reset();
    return dos::kUnknownMedia;
  }
  return 0;
}

}  // namespace qb
