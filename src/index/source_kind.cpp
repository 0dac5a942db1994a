/*
 * Maps each SourceKind to the fixed word stored in the index and back, and turns an ImageKind into
 * the SourceKind recorded for it. Both word lookups walk one table from the start, so a kind and
 * its word always agree in each direction.
 */
#include <array>
#include <utility>

#include "index/index_records.h"

namespace qb {

namespace {

// The words people read and query with sqlite3; never changed once written.
constexpr std::array<std::pair<SourceKind, std::string_view>, 15> kNames{{
    {SourceKind::kRawImage, "raw"},
    {SourceKind::kImageDisk, "imagedisk"},
    {SourceKind::kTeleDisk, "teledisk"},
    {SourceKind::kCopyQm, "copyqm"},
    {SourceKind::kApriDisk, "apridisk"},
    {SourceKind::kCfi, "cfi"},
    {SourceKind::kCpcEmu, "cpcemu"},
    {SourceKind::kCpcEmuExtended, "cpcemu-extended"},
    {SourceKind::kGzip, "gzip"},
    {SourceKind::kBzip2, "bzip2"},
    {SourceKind::kXz, "xz"},
    {SourceKind::kZip, "zip"},
    {SourceKind::kSevenZip, "7z"},
    {SourceKind::kFolder, "folder"},
    {SourceKind::kBlockDevice, "device"},
}};

}  // namespace

// A kind missing from the table reads as "raw" rather than failing, for example a value cast from
// a number outside the enum.
std::string_view SourceKindName(SourceKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  return "raw";
}

// Matching is exact and case-sensitive: "RAW" gives nullopt, so every caller must handle a word it
// does not know.
std::optional<SourceKind> SourceKindNamed(std::string_view name) {
  for (const auto& [k, word] : kNames) {
    if (word == name) return k;
  }
  return std::nullopt;
}

// kFolder and kBlockDevice have no ImageKind here and are never returned by this function.
SourceKind SourceKindOfImage(ImageKind kind) {
  switch (kind) {
    case ImageKind::kRaw: return SourceKind::kRawImage;
    case ImageKind::kImageDisk: return SourceKind::kImageDisk;
    case ImageKind::kTeleDisk: return SourceKind::kTeleDisk;
    case ImageKind::kCopyQm: return SourceKind::kCopyQm;
    case ImageKind::kApriDisk: return SourceKind::kApriDisk;
    case ImageKind::kCfi: return SourceKind::kCfi;
    case ImageKind::kCpcDsk: return SourceKind::kCpcEmu;
    case ImageKind::kExtendedDsk: return SourceKind::kCpcEmuExtended;
    case ImageKind::kGzip: return SourceKind::kGzip;
    case ImageKind::kBzip2: return SourceKind::kBzip2;
    case ImageKind::kXz: return SourceKind::kXz;
    case ImageKind::kZip: return SourceKind::kZip;
    case ImageKind::kSevenZip: return SourceKind::kSevenZip;
  }
  // Reached only for a value outside the listed enumerators, which is then counted as a raw image.
  return SourceKind::kRawImage;
}

}  // namespace qb
