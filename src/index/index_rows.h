// Records into and out of the index's rows: the columns of each table in
// the order the statements name them, the bounds every value must keep, and
// the checks that a row read from the file (which comes from outside) keeps
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/collection_index.h"
#include "index/index_records.h"
#include "index/sql_connection.h"

namespace qb {

// The columns of disks after its id, as statements list them (a macro, so
// that statement texts are made of it at compile time).
#define QB_INDEX_DISK_COLUMNS                                                              \
  "name, fingerprint, entry_count, source_path, source_kind, image_size, image_mtime_ns, " \
  "fat_type, bytes_per_sector, sectors_per_cluster, total_sectors, media_byte, serial, "   \
  "oem_name, read_time, program_version, hashed, image_crc32, image_md5, image_sha1, "     \
  "decoded_size, decoded_crc32, decoded_md5, decoded_sha1, source_device, source_inode"
inline constexpr int kDiskColumnCount = 26;
// The columns of entries after disk and position.
#define QB_INDEX_ENTRY_COLUMNS                                                         \
  "path, short_name, long_name, size, dos_date, dos_time, attributes, first_cluster, " \
  "archive, compressed_size, method, member_crc, crc32, md5, sha1, bad"
inline constexpr int kEntryColumnCount = 16;
// The columns of entries the exports show (ListedEntry), prefixed "e.".
#define QB_INDEX_LISTED_COLUMNS                                                                  \
  "e.path, e.short_name, e.long_name, e.size, e.dos_date, e.dos_time, e.attributes, e.archive, " \
  "e.crc32, e.md5, e.sha1, e.bad"

// Bounds of what a reading of a diskette gives; a file with a longer or
// larger value is no index this program wrote.
inline constexpr std::size_t kLongestDiskName = 64;
inline constexpr std::size_t kLongestPath = 65535;  // a ZIP name's 16-bit length
inline constexpr std::size_t kCrc32Digits = 8;
inline constexpr std::size_t kMd5Digits = 32;
inline constexpr std::size_t kSha1Digits = 40;
// Nothing a diskette holds comes near; bounds sums of offsets and lengths.
inline constexpr std::int64_t kLargestSize = std::int64_t{1} << 48;

// What is wrong with a record before it is written; empty when nothing.
std::string RecordProblem(const IndexedDisk& disk, const std::vector<IndexedEntry>& entries);
std::string HashesProblem(const Hashes& hashes);

// Binds the disk's columns (kDiskColumns) from parameter first on.
void BindDisk(SqlStatement& statement, int first, const IndexedDisk& disk, std::size_t entryCount);
// Binds the entry's columns (kEntryColumns) from parameter first on.
void BindEntry(SqlStatement& statement, int first, const IndexedEntry& entry);
// The stored text of a CRC-32 ("0a1b2c3d"), empty for none.
std::string CrcText(const std::optional<std::uint32_t>& crc);
std::int64_t StoredFingerprint(Fingerprint fingerprint);

// Reads the columns of one row, each checked; the first value that breaks
// its bounds is the problem, and later reads give empty values.
class RowReader {
 public:
  explicit RowReader(const SqlStatement& row) : row_(row) {}
  const std::string& problem() const { return problem_; }

  std::int64_t Int(int column, std::int64_t lowest, std::int64_t highest, const char* what);
  std::optional<std::int64_t> OptionalInt(int column, std::int64_t lowest, std::int64_t highest,
                                          const char* what);
  void Text(int column, std::size_t longest, const char* what, std::string& out);
  // As Text, without a copy: the view holds until the row moves on.
  std::string_view TextView(int column, std::size_t longest, const char* what);
  // NULL reads as empty.
  std::string_view OptionalTextView(int column, std::size_t longest, const char* what);
  // Lowercase hex of digits digits, or NULL (empty); without a copy.
  std::string_view DigestView(int column, std::size_t digits, const char* what);
  // NULL reads as empty.
  void OptionalText(int column, std::size_t longest, const char* what, std::string& out);
  std::optional<std::uint32_t> Crc(int column, const char* what);
  void Digest(int column, std::size_t digits, const char* what, std::string& out);

  // The disk's columns (kDiskColumns) from column first on; entryCount is
  // the stored entry_count.
  void Disk(int first, IndexedDisk& disk, std::int64_t& entryCount);
  // The entry's columns (kEntryColumns) from column first on; its runs are
  // left as they are.
  void Entry(int first, IndexedEntry& entry);
  // The columns of QB_INDEX_LISTED_COLUMNS from column first on.
  void Listed(int first, ListedEntry& entry);

 private:
  void Broken(const char* what);
  const SqlStatement& row_;
  std::string problem_;
};

}  // namespace qb
