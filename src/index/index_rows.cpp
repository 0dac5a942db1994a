/*
 * Turns index records into statement parameters and turns rows back into records, checking bounds
 * both ways. RecordProblem checks a record before it is written, and BindDisk and BindEntry then
 * bind its fields in the order of the column macros. RowReader reads a row back in that same
 * order. Each read is checked, the first failure is kept in problem_, and every later read returns
 * an empty or lowest value. The order of the bind calls and the read calls must match each other
 * and the macros, or columns shift.
 */
#include "index/index_rows.h"

#include <limits>

#include "platform/content_hash.h"

namespace qb {

namespace {

// Bounds of what a reading of a diskette gives; a file with a longer or
// larger value is no index this program wrote.
constexpr std::size_t kLongestSourcePath = 4096;
// Bounds an entry's short and long names.
constexpr std::size_t kLongestName = 1024;
// Bounds short texts: a source kind word, a program version, an OEM name and an archive method.
constexpr std::size_t kLongestWord = 64;
// The full int64 range, for values with no bound of their own such as fingerprints, times, devices
// and inodes.
constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt = std::numeric_limits<std::int64_t>::min();
// Bounds columns filled from uint32 fields: the serial, total sectors, the first cluster and a
// member's header CRC.
constexpr std::int64_t kMaxU32 = 0xFFFFFFFFLL;

// Requires exactly digits characters, all in 0-9 or a-f. Uppercase hex fails, and so does empty
// text whenever digits is nonzero.
bool IsLowerHex(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The conversion is modular, so a fingerprint of 0xFFFFFFFFFFFFFFFF is stored as -1. Disk casts it
// back to uint64 to recover the same bits.
std::int64_t Stored(std::uint64_t bits) { return static_cast<std::int64_t>(bits); }

// A uint32 always fits an int64, so 0xFFFFFFFF binds as 4294967295 and never as a negative value.
std::optional<std::int64_t> Widened(const std::optional<std::uint32_t>& value) {
  if (!value) return std::nullopt;
  return std::int64_t{*value};
}

// Three columns: crc32, md5, sha1.
void BindHashes(SqlStatement& s, int& k, const Hashes& hashes) {
  s.BindCopiedTextOrNull(k++, CrcText(hashes.crc32));
  s.BindTextOrNull(k++, hashes.md5);
  s.BindTextOrNull(k++, hashes.sha1);
}

}  // namespace

// An absent CRC gives empty text. Otherwise Crc32Text formats it, and RowReader::Crc expects
// exactly 8 lowercase hex digits back.
std::string CrcText(const std::optional<std::uint32_t>& crc) {
  if (!crc) return {};
  return Crc32Text(*crc);
}

std::int64_t StoredFingerprint(Fingerprint fingerprint) { return Stored(fingerprint.value); }

// An empty digest means unknown and passes. Only a non-empty MD5 or SHA-1 must have the exact
// length in lowercase hex. The CRC needs no check because it is held as a number.
std::string HashesProblem(const Hashes& hashes) {
  if (!hashes.md5.empty() && !IsLowerHex(hashes.md5, kMd5Digits))
    return "an MD5 is not 32 hex digits";
  if (!hashes.sha1.empty() && !IsLowerHex(hashes.sha1, kSha1Digits))
    return "a SHA-1 is not 40 hex digits";
  return {};
}

// Returns the first problem found, checking disk fields first and then entries in order. The
// bounds mirror the ones RowReader applies, so a record that passes here reads back without a
// problem.
std::string RecordProblem(const IndexedDisk& disk, const std::vector<IndexedEntry>& entries) {
  if (disk.name.empty() || disk.name.size() > kLongestDiskName) return "a disk name out of bounds";
  if (disk.sourcePath.size() > kLongestSourcePath) return "a source path too long";
  if (disk.programVersion.size() > kLongestWord) return "a program version too long";
  if (disk.volume && disk.volume->oemName.size() > kLongestWord) return "an OEM name too long";
  // value_or(0) lets an absent size pass.
  if (disk.imageSize.value_or(0) < 0 || disk.decodedSize.value_or(0) < 0)
    return "a negative image size";
  for (const Hashes* hashes : {&disk.image, &disk.decoded}) {
    if (std::string problem = HashesProblem(*hashes); !problem.empty()) return problem;
  }
  for (const BadSector& bad : disk.badSectors) {
    if (bad.cylinder < 0 || bad.head < 0 || bad.sector < 0 || bad.offset < 0)
      return "a negative bad sector";
  }
  for (const IndexedEntry& entry : entries) {
    if (entry.path.size() > kLongestPath || entry.shortName.size() > kLongestName ||
        entry.longName.size() > kLongestName)
      return "a name too long";
    // kLargestSize is 2^48.
    if (entry.size < 0 || entry.size > kLargestSize) return "a size out of bounds";
    if (entry.member &&
        (entry.member->archivePath.size() > kLongestPath ||
         entry.member->method.size() > kLongestWord || entry.member->compressedSize < 0 ||
         entry.member->compressedSize > kLargestSize))
      return "an archive member out of bounds";
    if (std::string problem = HashesProblem(entry.hashes); !problem.empty()) return problem;
    // A run's length must be positive. Each offset and length is at most 2^48, so an offset plus a
    // length stays below 2^49, far from int64 overflow.
    for (const ByteRun& run : entry.runs) {
      if (run.fileOffset < 0 || run.imageOffset < 0 || run.length <= 0 ||
          run.fileOffset > kLargestSize || run.imageOffset > kLargestSize ||
          run.length > kLargestSize)
        return "a byte run out of bounds";
    }
  }
  return {};
}

// Binds 26 parameters. With first = 1, name goes to parameter 1 and source_inode to 26. entryCount
// comes from the caller, not from the record.
void BindDisk(SqlStatement& s, int first, const IndexedDisk& disk, std::size_t entryCount) {
  int k = first;
  s.BindText(k++, disk.name);
  s.BindInt(k++, StoredFingerprint(disk.fingerprint));
  s.BindInt(k++, static_cast<std::int64_t>(entryCount));
  s.BindText(k++, disk.sourcePath);
  s.BindText(k++, SourceKindName(disk.sourceKind));
  s.BindOptionalInt(k++, disk.imageSize);
  s.BindOptionalInt(k++, disk.imageMtimeNs);
  // With no volume, seven NULLs keep the later columns in place. The reader treats a non-NULL
  // fat_type as the sign that a volume is present.
  if (disk.volume) {
    const FatVolumeFacts& v = *disk.volume;
    s.BindInt(k++, v.fatType);
    s.BindInt(k++, v.bytesPerSector);
    s.BindInt(k++, v.sectorsPerCluster);
    s.BindInt(k++, v.totalSectors);
    s.BindInt(k++, v.mediaByte);
    s.BindInt(k++, v.serial);
    s.BindText(k++, v.oemName);
  } else {
    for (int n = 0; n < 7; ++n) s.BindNull(k++);
  }
  s.BindInt(k++, disk.readTime);
  s.BindText(k++, disk.programVersion);
  // Stored as 0 or 1, the only values Disk accepts.
  s.BindInt(k++, disk.hashed ? 1 : 0);
  BindHashes(s, k, disk.image);
  s.BindOptionalInt(k++, disk.decodedSize);
  BindHashes(s, k, disk.decoded);
  s.BindOptionalInt(k++, disk.sourceDevice);
  s.BindOptionalInt(k++, disk.sourceInode);
}

// Binds 16 parameters in QB_INDEX_ENTRY_COLUMNS order. The entry's runs are not among them.
void BindEntry(SqlStatement& s, int first, const IndexedEntry& entry) {
  int k = first;
  s.BindText(k++, entry.path);
  s.BindText(k++, entry.shortName);
  s.BindTextOrNull(k++, entry.longName);
  s.BindInt(k++, entry.size);
  s.BindInt(k++, entry.dosDate);
  s.BindInt(k++, entry.dosTime);
  s.BindInt(k++, entry.attributes);
  s.BindOptionalInt(k++, Widened(entry.firstCluster));
  // Any member binds its archive path as text, even an empty one, and a non-NULL archive column is
  // how both readers recognise a member.
  if (entry.member) {
    s.BindText(k++, entry.member->archivePath);
    s.BindInt(k++, entry.member->compressedSize);
    s.BindTextOrNull(k++, entry.member->method);
    s.BindOptionalInt(k++, Widened(entry.member->headerCrc));
  } else {
    // Four NULLs keep crc32, md5, sha1 and bad at their positions.
    for (int n = 0; n < 4; ++n) s.BindNull(k++);
  }
  BindHashes(s, k, entry.hashes);
  s.BindInt(k++, entry.onBadSector ? 1 : 0);
}

// ---- reading ----------------------------------------------------------------

void RowReader::Broken(const char* what) {
  // Only the first failure is kept. Later calls cannot overwrite it.
  if (problem_.empty()) problem_ = std::string(what) + " is not valid";
}

// After a failure it returns lowest without reading. A value not stored as an integer, or outside
// the range, also gives lowest. This keeps narrowing casts in range: a broken FAT type still
// yields 12.
std::int64_t RowReader::Int(int column, std::int64_t lowest, std::int64_t highest,
                            const char* what) {
  if (!problem_.empty()) return lowest;
  const std::int64_t value = row_.Int(column);
  if (!row_.IsInt(column) || value < lowest || value > highest) {
    Broken(what);
    return lowest;
  }
  return value;
}

// NULL is nullopt and not a problem. The second check turns a failed Int into nullopt instead of
// its fallback lowest.
std::optional<std::int64_t> RowReader::OptionalInt(int column, std::int64_t lowest,
                                                   std::int64_t highest, const char* what) {
  if (!problem_.empty() || row_.IsNull(column)) return std::nullopt;
  const std::int64_t value = Int(column, lowest, highest, what);
  if (!problem_.empty()) return std::nullopt;
  return value;
}

// The column must be stored as text, so a number in a text column is a problem. The view points
// into the row.
std::string_view RowReader::TextView(int column, std::size_t longest, const char* what) {
  if (!problem_.empty()) return {};
  if (!row_.IsText(column)) {
    Broken(what);
    return {};
  }
  const std::string_view text = row_.Text(column);
  if (text.size() > longest) {
    Broken(what);
    return {};
  }
  return text;
}

std::string_view RowReader::OptionalTextView(int column, std::size_t longest, const char* what) {
  if (!problem_.empty() || row_.IsNull(column)) return {};
  return TextView(column, longest, what);
}

void RowReader::Text(int column, std::size_t longest, const char* what, std::string& out) {
  out.assign(TextView(column, longest, what));
}

// Clearing first means a NULL leaves out empty rather than holding the previous record's value.
void RowReader::OptionalText(int column, std::size_t longest, const char* what, std::string& out) {
  out.clear();
  if (!problem_.empty() || row_.IsNull(column)) return;
  Text(column, longest, what, out);
}

// The CRC is kept as text. A column that is not text gives an empty view, which fails the digit
// check. Eight digits of 4 bits each fill exactly 32 bits: "0a1b2c3d" accumulates to 0x0A1B2C3D.
std::optional<std::uint32_t> RowReader::Crc(int column, const char* what) {
  if (!problem_.empty() || row_.IsNull(column)) return std::nullopt;
  const std::string_view text = row_.IsText(column) ? row_.Text(column) : std::string_view();
  if (!IsLowerHex(text, kCrc32Digits)) {
    Broken(what);
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    value = value << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return value;
}

// Like Crc, but the digits stay as unparsed text.
std::string_view RowReader::DigestView(int column, std::size_t digits, const char* what) {
  if (!problem_.empty() || row_.IsNull(column)) return {};
  const std::string_view text = row_.IsText(column) ? row_.Text(column) : std::string_view();
  if (!IsLowerHex(text, digits)) {
    Broken(what);
    return {};
  }
  return text;
}

void RowReader::Digest(int column, std::size_t digits, const char* what, std::string& out) {
  out.assign(DigestView(column, digits, what));
}

// Reads in BindDisk's order. entryCount returns the stored entry_count for the caller to check.
void RowReader::Disk(int first, IndexedDisk& disk, std::int64_t& entryCount) {
  int k = first;
  Text(k++, kLongestDiskName, "a disk name", disk.name);
  disk.fingerprint.value = static_cast<std::uint64_t>(Int(k++, kMinInt, kMaxInt, "a fingerprint"));
  entryCount = Int(k++, 0, kMaxInt, "an entry count");
  Text(k++, kLongestSourcePath, "a source path", disk.sourcePath);
  std::string kind;
  Text(k++, kLongestWord, "a source kind", kind);
  // An unknown word sets the problem and falls back to kRawImage. If the text read had already
  // failed, Broken keeps that earlier problem.
  const std::optional<SourceKind> named = SourceKindNamed(kind);
  if (!named) Broken("a source kind");
  disk.sourceKind = named.value_or(SourceKind::kRawImage);
  disk.imageSize = OptionalInt(k++, 0, kLargestSize, "an image size");
  disk.imageMtimeNs = OptionalInt(k++, kMinInt, kMaxInt, "an image time");
  // A NULL fat_type, or an earlier failure, means no volume. In that case k skips all seven volume
  // columns so the later columns keep their positions.
  if (problem_.empty() && !row_.IsNull(k)) {
    FatVolumeFacts v;
    v.fatType = static_cast<int>(Int(k++, 12, 32, "a FAT type"));
    v.bytesPerSector = static_cast<int>(Int(k++, 1, 65535, "a sector size"));
    v.sectorsPerCluster = static_cast<int>(Int(k++, 1, 65535, "a cluster size"));
    v.totalSectors = Int(k++, 0, kMaxU32, "a sector count");
    v.mediaByte = static_cast<int>(Int(k++, 0, 255, "a media byte"));
    v.serial = static_cast<std::uint32_t>(Int(k++, 0, kMaxU32, "a serial number"));
    Text(k++, kLongestWord, "an OEM name", v.oemName);
    disk.volume = std::move(v);
  } else {
    disk.volume.reset();
    k += 7;
  }
  disk.readTime = Int(k++, kMinInt, kMaxInt, "a read time");
  Text(k++, kLongestWord, "a program version", disk.programVersion);
  disk.hashed = Int(k++, 0, 1, "a hashed flag") == 1;
  disk.image.crc32 = Crc(k++, "an image CRC-32");
  Digest(k++, kMd5Digits, "an image MD5", disk.image.md5);
  Digest(k++, kSha1Digits, "an image SHA-1", disk.image.sha1);
  disk.decodedSize = OptionalInt(k++, 0, kLargestSize, "a decoded size");
  disk.decoded.crc32 = Crc(k++, "an image CRC-32");
  Digest(k++, kMd5Digits, "an image MD5", disk.decoded.md5);
  Digest(k++, kSha1Digits, "an image SHA-1", disk.decoded.sha1);
  disk.sourceDevice = OptionalInt(k++, kMinInt, kMaxInt, "a source device");
  disk.sourceInode = OptionalInt(k++, kMinInt, kMaxInt, "a source inode");
}

// Reads in BindEntry's order. Runs are untouched because they are not among these columns.
void RowReader::Entry(int first, IndexedEntry& entry) {
  int k = first;
  Text(k++, kLongestPath, "an entry's path", entry.path);
  Text(k++, kLongestName, "an entry's name", entry.shortName);
  OptionalText(k++, kLongestName, "an entry's long name", entry.longName);
  entry.size = Int(k++, 0, kLargestSize, "an entry's size");
  entry.dosDate = static_cast<std::uint16_t>(Int(k++, 0, 0xFFFF, "an entry's date"));
  entry.dosTime = static_cast<std::uint16_t>(Int(k++, 0, 0xFFFF, "an entry's time"));
  entry.attributes = static_cast<std::uint8_t>(Int(k++, 0, 0xFF, "an entry's attributes"));
  const std::optional<std::int64_t> cluster = OptionalInt(k++, 0, kMaxU32, "a first cluster");
  // The entry may be reused, so a NULL column must not leave the previous cluster behind.
  entry.firstCluster.reset();
  if (cluster) entry.firstCluster = static_cast<std::uint32_t>(*cluster);
  if (problem_.empty() && !row_.IsNull(k)) {
    ArchiveMember member;
    Text(k++, kLongestPath, "an archive path", member.archivePath);
    member.compressedSize = Int(k++, 0, kLargestSize, "a compressed size");
    OptionalText(k++, kLongestWord, "a method", member.method);
    // The member's header CRC is stored as an integer, unlike the file CRC, which is stored as hex
    // text.
    const std::optional<std::int64_t> crc = OptionalInt(k++, 0, kMaxU32, "a member CRC");
    if (crc) member.headerCrc = static_cast<std::uint32_t>(*crc);
    entry.member = std::move(member);
  } else {
    entry.member.reset();
    k += 4;
  }
  entry.hashes.crc32 = Crc(k++, "a file CRC-32");
  Digest(k++, kMd5Digits, "a file MD5", entry.hashes.md5);
  Digest(k++, kSha1Digits, "a file SHA-1", entry.hashes.sha1);
  entry.onBadSector = Int(k++, 0, 1, "a bad sector flag") == 1;
}

// Every text is a view into the row and holds only until the row moves on. The CRC stays as hex
// text rather than being parsed.
void RowReader::Listed(int first, ListedEntry& entry) {
  int k = first;
  entry.path = TextView(k++, kLongestPath, "an entry's path");
  entry.shortName = TextView(k++, kLongestName, "an entry's name");
  entry.longName = OptionalTextView(k++, kLongestName, "an entry's long name");
  entry.size = Int(k++, 0, kLargestSize, "an entry's size");
  entry.dosDate = static_cast<std::uint16_t>(Int(k++, 0, 0xFFFF, "an entry's date"));
  entry.dosTime = static_cast<std::uint16_t>(Int(k++, 0, 0xFFFF, "an entry's time"));
  entry.attributes = static_cast<std::uint8_t>(Int(k++, 0, 0xFF, "an entry's attributes"));
  // Computed before the archive column is read. It is false after any earlier problem, matching
  // the empty values that follow.
  entry.member = problem_.empty() && !row_.IsNull(k);
  entry.archivePath = OptionalTextView(k++, kLongestPath, "an archive path");
  entry.crc32 = DigestView(k++, kCrc32Digits, "a file CRC-32");
  entry.md5 = DigestView(k++, kMd5Digits, "a file MD5");
  entry.sha1 = DigestView(k++, kSha1Digits, "a file SHA-1");
  entry.onBadSector = Int(k++, 0, 1, "a bad sector flag") == 1;
}

}  // namespace qb
