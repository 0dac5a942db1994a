#include "index/index_schema.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qb {

namespace {

// Version 1. Never edit these texts: every index made by this version holds
// them as they are and is checked against them.
constexpr std::string_view kDisksV1 = R"(CREATE TABLE disks (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  fingerprint INTEGER NOT NULL,
  entry_count INTEGER NOT NULL,
  source_path TEXT NOT NULL,
  source_kind TEXT NOT NULL,
  image_size INTEGER,
  image_mtime_ns INTEGER,
  fat_type INTEGER,
  bytes_per_sector INTEGER,
  sectors_per_cluster INTEGER,
  total_sectors INTEGER,
  media_byte INTEGER,
  serial INTEGER,
  oem_name TEXT,
  read_time INTEGER NOT NULL,
  program_version TEXT NOT NULL,
  hashed INTEGER NOT NULL,
  image_crc32 TEXT,
  image_md5 TEXT,
  image_sha1 TEXT,
  decoded_size INTEGER,
  decoded_crc32 TEXT,
  decoded_md5 TEXT,
  decoded_sha1 TEXT
) STRICT)";

constexpr std::string_view kEntriesV1 = R"(CREATE TABLE entries (
  disk INTEGER NOT NULL,
  position INTEGER NOT NULL,
  path TEXT NOT NULL,
  short_name TEXT NOT NULL,
  long_name TEXT,
  size INTEGER NOT NULL,
  dos_date INTEGER NOT NULL,
  dos_time INTEGER NOT NULL,
  attributes INTEGER NOT NULL,
  first_cluster INTEGER,
  archive TEXT,
  compressed_size INTEGER,
  method TEXT,
  member_crc INTEGER,
  crc32 TEXT,
  md5 TEXT,
  sha1 TEXT,
  bad INTEGER NOT NULL,
  PRIMARY KEY (disk, position)
) STRICT, WITHOUT ROWID)";

constexpr std::string_view kBadSectorsV1 = R"(CREATE TABLE bad_sectors (
  disk INTEGER NOT NULL,
  offset INTEGER NOT NULL,
  cylinder INTEGER NOT NULL,
  head INTEGER NOT NULL,
  sector INTEGER NOT NULL,
  PRIMARY KEY (disk, offset, cylinder, head, sector)
) STRICT, WITHOUT ROWID)";

constexpr std::string_view kByteRunsV1 = R"(CREATE TABLE byte_runs (
  disk INTEGER NOT NULL,
  position INTEGER NOT NULL,
  file_offset INTEGER NOT NULL,
  image_offset INTEGER NOT NULL,
  length INTEGER NOT NULL,
  PRIMARY KEY (disk, position, file_offset)
) STRICT, WITHOUT ROWID)";

// Files (not members) of one size and SHA-1: dupes, DAT matching by file.
// archive is a column too, though always NULL here, and so are the other
// digests: the questions name them, and SQLite reads only the index, not a
// table row per entry, when the index holds every column a question names.
constexpr std::string_view kEntriesByContentV1 =
    "CREATE INDEX entries_by_content ON entries (size, sha1, archive, crc32, md5) "
    "WHERE sha1 IS NOT NULL AND archive IS NULL";
// Files not hashed, by disk: the disks that cannot be shown to be copies.
constexpr std::string_view kEntriesUnhashedV1 =
    "CREATE INDEX entries_unhashed ON entries (disk, sha1, archive) "
    "WHERE sha1 IS NULL AND archive IS NULL";
// DAT matching by image: by SHA-1 when the DAT gives one (most images of a
// collection are of a few sizes), else by size.
constexpr std::string_view kDisksByImageSha1V1 =
    "CREATE INDEX disks_by_image_sha1 ON disks (image_sha1)";
constexpr std::string_view kDisksByDecodedSha1V1 =
    "CREATE INDEX disks_by_decoded_sha1 ON disks (decoded_sha1)";
constexpr std::string_view kDisksByImageSizeV1 =
    "CREATE INDEX disks_by_image_size ON disks (image_size)";
constexpr std::string_view kDisksByDecodedSizeV1 =
    "CREATE INDEX disks_by_decoded_size ON disks (decoded_size)";

constexpr std::array<SchemaObject, 11> kSchemaV1{{
    {"table", "disks", "disks", kDisksV1},
    {"index", "sqlite_autoindex_disks_1", "disks", ""},
    {"table", "entries", "entries", kEntriesV1},
    {"table", "bad_sectors", "bad_sectors", kBadSectorsV1},
    {"table", "byte_runs", "byte_runs", kByteRunsV1},
    {"index", "entries_by_content", "entries", kEntriesByContentV1},
    {"index", "entries_unhashed", "entries", kEntriesUnhashedV1},
    {"index", "disks_by_image_sha1", "disks", kDisksByImageSha1V1},
    {"index", "disks_by_decoded_sha1", "disks", kDisksByDecodedSha1V1},
    {"index", "disks_by_image_size", "disks", kDisksByImageSizeV1},
    {"index", "disks_by_decoded_size", "disks", kDisksByDecodedSizeV1},
}};

// Version 2: the device and inode of a folder read as a diskette, so that
// a re-read takes the folder at the recorded path only while it is the one
// read. The text is what SQLite makes of version 1's table when the columns
// are added to it, so that a migrated file and a new one hold the same.
constexpr std::string_view kDisksV2 = R"(CREATE TABLE disks (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  fingerprint INTEGER NOT NULL,
  entry_count INTEGER NOT NULL,
  source_path TEXT NOT NULL,
  source_kind TEXT NOT NULL,
  image_size INTEGER,
  image_mtime_ns INTEGER,
  fat_type INTEGER,
  bytes_per_sector INTEGER,
  sectors_per_cluster INTEGER,
  total_sectors INTEGER,
  media_byte INTEGER,
  serial INTEGER,
  oem_name TEXT,
  read_time INTEGER NOT NULL,
  program_version TEXT NOT NULL,
  hashed INTEGER NOT NULL,
  image_crc32 TEXT,
  image_md5 TEXT,
  image_sha1 TEXT,
  decoded_size INTEGER,
  decoded_crc32 TEXT,
  decoded_md5 TEXT,
  decoded_sha1 TEXT
, source_device INTEGER, source_inode INTEGER) STRICT)";

constexpr std::array<SchemaObject, 11> kSchemaV2{{
    {"table", "disks", "disks", kDisksV2},
    {"index", "sqlite_autoindex_disks_1", "disks", ""},
    {"table", "entries", "entries", kEntriesV1},
    {"table", "bad_sectors", "bad_sectors", kBadSectorsV1},
    {"table", "byte_runs", "byte_runs", kByteRunsV1},
    {"index", "entries_by_content", "entries", kEntriesByContentV1},
    {"index", "entries_unhashed", "entries", kEntriesUnhashedV1},
    {"index", "disks_by_image_sha1", "disks", kDisksByImageSha1V1},
    {"index", "disks_by_decoded_sha1", "disks", kDisksByDecodedSha1V1},
    {"index", "disks_by_image_size", "disks", kDisksByImageSizeV1},
    {"index", "disks_by_decoded_size", "disks", kDisksByDecodedSizeV1},
}};

// One step: a checked file of version `from` becomes version from + 1.
struct Migration {
  int from;
  Status (*step)(SqlConnection& db);
};
// Rows of version 1 keep their keys, which were of a list's names alone:
// no list of this version has them, so they are stale until read again.
Status AddFolderIdentity(SqlConnection& db) {
  QB_TRY(db.Execute("ALTER TABLE main.disks ADD COLUMN source_device INTEGER"));
  return db.Execute("ALTER TABLE main.disks ADD COLUMN source_inode INTEGER");
}

constexpr std::array<Migration, 1> kMigrations{{{1, AddFolderIdentity}}};

// A file holding more objects than the schema has is no index; a few more
// are read only to name one of them.
constexpr std::size_t kMostObjectsRead = 64;

std::string Described(const SchemaObject& object) {
  return std::string(object.type) + " " + std::string(object.name);
}

Status Stamp(SqlConnection& db, int version) {
  QB_TRY(db.Execute("PRAGMA application_id = " + std::to_string(kIndexApplicationId)));
  return db.Execute("PRAGMA user_version = " + std::to_string(version));
}

}  // namespace

std::span<const SchemaObject> SchemaObjects(int version) {
  if (version == 1) return kSchemaV1;
  if (version == 2) return kSchemaV2;
  return {};
}

Status CreateIndexSchema(SqlConnection& db) {
  for (const SchemaObject& object : SchemaObjects(kIndexSchemaVersion)) {
    if (!object.sql.empty()) QB_TRY(db.Execute(object.sql));
  }
  return Stamp(db, kIndexSchemaVersion);
}

Result<std::string> SchemaDifference(SqlConnection& db, int version) {
  const std::span<const SchemaObject> expected = SchemaObjects(version);
  if (expected.empty()) return std::string("its schema version is unknown");
  QB_TRY_ASSIGN(SqlStatement query,
                db.Prepare("SELECT type, name, tbl_name, sql FROM main.sqlite_schema"));
  std::vector<bool> seen(expected.size(), false);
  std::size_t read = 0;
  for (;;) {
    QB_TRY_ASSIGN(const bool row, query.Step());
    if (!row) break;
    if (++read > kMostObjectsRead) return std::string("it holds far more objects than an index");
    const SchemaObject found{query.Text(0), query.Text(1), query.Text(2), query.Text(3)};
    // SQLite's own statistics (ANALYZE, PRAGMA optimize) only steer its
    // choice of plans, and the index's own reads fix theirs.
    if (found.type == "table" && found.name.starts_with("sqlite_stat")) continue;
    const auto match = std::find_if(expected.begin(), expected.end(), [&](const SchemaObject& o) {
      return o.type == found.type && o.name == found.name;
    });
    if (match == expected.end()) {
      return "it holds a " + (found.type.size() <= 16 ? std::string(found.type) : "thing") +
             " that is not the index's";
    }
    const bool sqlMatches = match->sql.empty() ? query.IsNull(3) : found.sql == match->sql;
    if (found.table != match->table || !sqlMatches)
      return "its " + Described(*match) + " is not as the program makes it";
    seen[static_cast<std::size_t>(match - expected.begin())] = true;
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (!seen[k]) return "its " + Described(expected[k]) + " is missing";
  }
  return std::string();
}

Status MigrateIndexSchema(SqlConnection& db, int fromVersion) {
  for (int version = fromVersion; version < kIndexSchemaVersion; ++version) {
    const auto step = std::find_if(kMigrations.begin(), kMigrations.end(),
                                   [&](const Migration& m) { return m.from == version; });
    if (step == kMigrations.end())
      return Fail(0, "no way from schema " + std::to_string(version) + " is known");
    QB_TRY(step->step(db));
  }
  return Stamp(db, kIndexSchemaVersion);
}

}  // namespace qb
