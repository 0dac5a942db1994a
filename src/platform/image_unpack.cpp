#include "platform/image_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include "platform/dos_services.h"
#include "platform/fat_boot.h"
#include "platform/fat_device.h"

namespace qb {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Only the formats and filters a diskette image comes in are enabled.
bool Enable(archive* a, ImageKind kind) {
  switch (kind) {
    case ImageKind::kGzip:
      return archive_read_support_filter_gzip(a) == ARCHIVE_OK &&
             archive_read_support_format_raw(a) == ARCHIVE_OK;
    case ImageKind::kBzip2:
      return archive_read_support_filter_bzip2(a) == ARCHIVE_OK &&
             archive_read_support_format_raw(a) == ARCHIVE_OK;
    case ImageKind::kXz:
      return archive_read_support_filter_xz(a) == ARCHIVE_OK &&
             archive_read_support_format_raw(a) == ARCHIVE_OK;
    case ImageKind::kZip: return archive_read_support_format_zip(a) == ARCHIVE_OK;
    case ImageKind::kSevenZip: return archive_read_support_format_7zip(a) == ARCHIVE_OK;
    default: return false;
  }
}

// Reads the current entry up to limit + 1 bytes: 0, or 23 when its data
// cannot be read.
int ReadEntry(archive* a, std::uint64_t limit, std::vector<std::uint8_t>& data) {
  data.clear();
  std::vector<std::uint8_t> block(kBlockBytes);
  for (;;) {
    const la_ssize_t n = archive_read_data(a, block.data(), block.size());
    if (n < 0) return dos::kDataError;
    if (n == 0) return 0;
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
  const ArchivePtr reader(archive_read_new());
  if (reader == nullptr || !Enable(reader.get(), kind)) return dos::kGeneralFailure;
  if (archive_read_open_fd(reader.get(), fd, kBlockBytes) != ARCHIVE_OK) return dos::kDataError;
  const bool stream = !(kind == ImageKind::kZip || kind == ImageKind::kSevenZip);
  std::vector<std::uint8_t> data;
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         rc == ARCHIVE_WARN) {
    if (!stream &&
        (archive_entry_filetype(entry) != AE_IFREG || archive_entry_is_encrypted(entry))) {
      continue;
    }
    if (const int read = ReadEntry(reader.get(), maxBytes, data)) return read;
    const bool over = data.size() > maxBytes;
    auto candidate = std::make_shared<const DecodedImage>(std::move(data), 512);
    data = {};
    // A compressed stream is the image whatever it holds; in an archive only
    // diskette images count, beside read-me files and the like.
    if (!stream && !HoldsDisketteImage(candidate)) continue;
    ++out.images;
    if (over) {
      out.tooLarge = true;
    } else if (out.images == 1) {
      out.image = std::move(candidate);
    }
  }
  if (rc != ARCHIVE_EOF) return dos::kDataError;
  if (out.images != 1 || out.tooLarge) {
    out.image.reset();
    return dos::kUnknownMedia;
  }
  return 0;
}

}  // namespace qb
