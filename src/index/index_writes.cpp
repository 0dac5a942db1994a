// Every write of the index: a disk's rows replaced, deleted, renamed, given
// hashes, or carried into another index, each in one transaction.
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/collection_index.h"
#include "index/disk_reads.h"
#include "index/index_rows.h"
#include "index/index_state.h"
#include "platform/cleanup.h"

namespace qb {

namespace {

// The columns of disks after its id, one by one.
std::vector<std::string> DiskColumns() {
  std::vector<std::string> columns;
  std::string_view rest = QB_INDEX_DISK_COLUMNS;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(", ");
    columns.emplace_back(rest.substr(0, comma));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 2);
  }
  return columns;
}

// A disk new to the index: its columns from ?1 on.
const std::string& InsertDiskSql() {
  static const std::string sql = [] {
    std::string text = "INSERT INTO main.disks (" QB_INDEX_DISK_COLUMNS ") VALUES (";
    for (int k = 1; k <= kDiskColumnCount; ++k) text += (k == 1 ? "?" : ", ?") + std::to_string(k);
    return text + ")";
  }();
  return sql;
}

// A disk read again keeps its id (?1); its columns from ?2 on.
const std::string& UpdateDiskSql() {
  static const std::string sql = [] {
    std::string text = "UPDATE main.disks SET ";
    int k = 2;
    for (const std::string& column : DiskColumns()) {
      text += (k == 2 ? "" : ", ") + column + " = ?" + std::to_string(k);
      ++k;
    }
    return text + " WHERE id = ?1";
  }();
  return sql;
}

// Rows go in by statements of many rows each, the largest that fit first:
// a statement a row would open its tables and descend their trees again for
// every row, which cost most of a diskette's writing.
constexpr std::array<std::size_t, 6> kBatchRows{32, 16, 8, 4, 2, 1};
using BatchSqls = std::array<std::string, kBatchRows.size()>;

// "head (row 0), (row 1), ..." for each batch size; row(text, k, first)
// writes row k, whose own parameters start at number first.
BatchSqls MakeBatchSqls(std::string_view head, int shared, int perRow, auto row) {
  BatchSqls sqls;
  for (std::size_t b = 0; b < kBatchRows.size(); ++b) {
    std::string& text = sqls[b];
    text = head;
    for (std::size_t k = 0; k < kBatchRows[b]; ++k) {
      text += k == 0 ? "(" : ", (";
      row(text, k, shared + 1 + static_cast<int>(k) * perRow);
      text += ")";
    }
  }
  return sqls;
}

// "?first, ?first+1, ..." for count parameters.
void AppendParameters(std::string& text, int first, int count) {
  for (int n = 0; n < count; ++n) text += (n == 0 ? "?" : ", ?") + std::to_string(first + n);
}

// ?1 the disk, ?2 the position of the batch's first entry.
const BatchSqls& InsertEntriesSqls() {
  static const BatchSqls sqls =
      MakeBatchSqls("INSERT INTO main.entries (disk, position, " QB_INDEX_ENTRY_COLUMNS ") VALUES ",
                    2, kEntryColumnCount, [](std::string& text, std::size_t k, int first) {
                      text += "?1, ?2 + " + std::to_string(k) + ", ";
                      AppendParameters(text, first, kEntryColumnCount);
                    });
  return sqls;
}

// ?1 the disk; each run its position, file offset, image offset and length.
constexpr int kRunColumnCount = 4;
const BatchSqls& InsertRunsSqls() {
  static const BatchSqls sqls = MakeBatchSqls(
      "INSERT OR IGNORE INTO main.byte_runs (disk, position, file_offset, image_offset, length) "
      "VALUES ",
      1, kRunColumnCount, [](std::string& text, std::size_t, int first) {
        text += "?1, ";
        AppendParameters(text, first, kRunColumnCount);
      });
  return sqls;
}

// Writes count rows through the batch statements; bind(statement, from,
// rows) binds rows from..from+rows-1.
Status InsertInBatches(IndexState& state, const BatchSqls& sqls, std::size_t count, auto bind) {
  std::size_t done = 0;
  for (std::size_t b = 0; b < kBatchRows.size() && done < count; ++b) {
    const std::size_t rows = kBatchRows[b];
    while (count - done >= rows) {
      QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, sqls[b].c_str()));
      bind(*use, done, rows);
      if (Status s = use->Run(); !s.ok()) return IndexWriteFailure(state, s.error());
      done += rows;
    }
  }
  return Ok();
}

constexpr char kInsertBadSector[] =
    "INSERT OR IGNORE INTO main.bad_sectors (disk, offset, cylinder, head, sector) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr char kDiskByName[] =
    "SELECT id, fingerprint, entry_count FROM main.disks WHERE name = ?1";
constexpr char kDeleteEntries[] = "DELETE FROM main.entries WHERE disk = ?1";
constexpr char kDeleteRuns[] = "DELETE FROM main.byte_runs WHERE disk = ?1";
constexpr char kDeleteBadSectors[] = "DELETE FROM main.bad_sectors WHERE disk = ?1";
constexpr char kDeleteDisk[] = "DELETE FROM main.disks WHERE id = ?1";
constexpr char kMarkOutOfDate[] = "UPDATE main.disks SET fingerprint = 0 WHERE name = ?1";
constexpr char kClearKeyChanges[] = "DELETE FROM temp.key_changes";
constexpr char kAddKeyChange[] =
    "INSERT OR REPLACE INTO temp.key_changes (name, old_key, new_key) VALUES (?1, ?2, ?3)";
// Rows that describe a moved list follow it; all others are out of date.
constexpr char kApplyKeyChanges[] =
    "UPDATE main.disks SET fingerprint = coalesce((SELECT CASE WHEN k.old_key = "
    "main.disks.fingerprint THEN k.new_key ELSE 0 END FROM temp.key_changes k WHERE k.name = "
    "main.disks.name), 0)";
constexpr char kRenameDisk[] = "UPDATE main.disks SET name = ?2, fingerprint = ?3 WHERE id = ?1";
// Each only where the row still describes what was read, and holds no
// other digest than the one read (NULL never equals a digest: a digest
// recorded is not replaced by none either).
constexpr char kSetDiskHashes[] =
    "UPDATE main.disks SET hashed = ?2, image_crc32 = ?3, image_md5 = ?4, image_sha1 = ?5, "
    "decoded_size = ?6, decoded_crc32 = ?7, decoded_md5 = ?8, decoded_sha1 = ?9 WHERE id = ?1 "
    "AND image_size IS ?10 AND (image_crc32 IS NULL OR image_crc32 = ?3) "
    "AND (image_md5 IS NULL OR image_md5 = ?4) AND (image_sha1 IS NULL OR image_sha1 = ?5) "
    "AND (decoded_size IS NULL OR decoded_size = ?6) "
    "AND (decoded_crc32 IS NULL OR decoded_crc32 = ?7) "
    "AND (decoded_md5 IS NULL OR decoded_md5 = ?8) AND (decoded_sha1 IS NULL OR decoded_sha1 = ?9)";
constexpr char kSetFileHashes[] =
    "UPDATE main.entries SET crc32 = ?3, md5 = ?4, sha1 = ?5, bad = ?6 "
    "WHERE disk = ?1 AND position = ?2 AND archive IS NULL AND path = ?7 AND size = ?8 "
    "AND dos_date = ?9 AND dos_time = ?10 AND first_cluster IS ?11 "
    "AND (crc32 IS NULL OR crc32 = ?3) AND (md5 IS NULL OR md5 = ?4) "
    "AND (sha1 IS NULL OR sha1 = ?5)";

// A stored disk as a write finds it.
struct StoredDisk {
  std::int64_t id = 0;
  Fingerprint fingerprint;
  std::int64_t entryCount = 0;
};

Status Write(IndexState& state, const char* sql, auto bind) {
  Result<StatementUse> use = KeptStatement(state, sql);
  if (!use.ok()) return IndexWriteFailure(state, use.error());
  bind(**use);
  if (Status done = (*use)->Run(); !done.ok()) return IndexWriteFailure(state, done.error());
  return Ok();
}

Result<std::optional<StoredDisk>> FindDisk(IndexState& state, std::string_view name) {
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kDiskByName));
  use->BindText(1, name);
  Result<bool> row = use->Step();
  if (!row.ok()) return IndexReadFailure(state, row.error());
  if (!*row) return std::optional<StoredDisk>();
  if (!use->IsInt(0) || !use->IsInt(1) || !use->IsInt(2) || use->Int(2) < 0)
    return IndexDamaged(state, "a disk's row is not valid");
  return std::optional<StoredDisk>(
      StoredDisk{use->Int(0), Fingerprint{static_cast<std::uint64_t>(use->Int(1))}, use->Int(2)});
}

Status DeleteRowsOf(IndexState& state, std::int64_t id) {
  for (const char* sql : {kDeleteEntries, kDeleteRuns, kDeleteBadSectors}) {
    QB_TRY(Write(state, sql, [&](SqlStatement& s) { s.BindInt(1, id); }));
  }
  return Ok();
}

Status WriteBadSectors(IndexState& state, std::int64_t id, const std::vector<BadSector>& sectors) {
  for (const BadSector& bad : sectors) {
    QB_TRY(Write(state, kInsertBadSector, [&](SqlStatement& s) {
      s.BindInt(1, id);
      s.BindInt(2, bad.offset);
      s.BindInt(3, bad.cylinder);
      s.BindInt(4, bad.head);
      s.BindInt(5, bad.sector);
    }));
  }
  return Ok();
}

// A file damaged where SQLite's reads do not look (rows out of their key's
// order, cells overlapping) lets a delete miss rows and a write keep them,
// with no error: the rows just written are read back, and when they differ
// SQLite's own check of the file tells damage from a harmless difference.
Status CheckReadsBack(IndexState& state, std::int64_t id, const IndexedDisk& disk,
                      const std::vector<IndexedEntry>& entries) {
  QB_TRY_ASSIGN(const bool same, StoredDiskIs(state, id, disk, entries));
  if (same) return Ok();
  Result<SqlStatement> check = state.db.Prepare("PRAGMA main.integrity_check(1)");
  if (!check.ok()) return IndexReadFailure(state, check.error());
  Result<bool> row = check->Step();
  if (!row.ok()) return IndexReadFailure(state, row.error());
  if (*row && check->IsText(0) && check->Text(0) != "ok")
    return IndexDamaged(state, "its rows do not read back as written");
  return Ok();
}

Status MarkRowsOutOfDate(IndexState& state, std::string_view name) {
  return Write(state, kMarkOutOfDate, [&](SqlStatement& s) { s.BindText(1, name); });
}

Status ApplyKeyChanges(IndexState& state, const std::vector<KeyChange>& changes) {
  QB_TRY(Write(state, kClearKeyChanges, [](SqlStatement&) {}));
  for (const KeyChange& change : changes) {
    QB_TRY(Write(state, kAddKeyChange, [&](SqlStatement& s) {
      s.BindText(1, change.name);
      s.BindInt(2, StoredFingerprint(change.oldKey));
      s.BindInt(3, StoredFingerprint(change.newKey));
    }));
  }
  QB_TRY(Write(state, kApplyKeyChanges, [](SqlStatement&) {}));
  return Write(state, kClearKeyChanges, [](SqlStatement&) {});
}

// A record that no reading gives, refused before anything is written.
Status CheckRecord(const IndexState& state, const IndexedDisk& disk,
                   const std::vector<IndexedEntry>& entries) {
  if (std::string problem = RecordProblem(disk, entries); !problem.empty())
    return Fail(kIndexFailed,
                "Unable to write to the index " + state.fileName + " (" + problem + ").");
  return Ok();
}

// The disk's rows as this reading gives them (a checked record), inside the
// open transaction.
Status WriteDiskRows(IndexState& state, const IndexedDisk& disk,
                     const std::vector<IndexedEntry>& entries) {
  // The disk's row, found by its name and written in place, or made; not
  // an upsert, whose RETURNING makes a table of its own for every disk.
  QB_TRY_ASSIGN(const std::optional<std::int64_t> stored, StoredDiskId(state, disk.name));
  if (stored) {
    QB_TRY(Write(state, UpdateDiskSql().c_str(), [&](SqlStatement& s) {
      s.BindInt(1, *stored);
      BindDisk(s, 2, disk, entries.size());
    }));
  } else {
    QB_TRY(Write(state, InsertDiskSql().c_str(),
                 [&](SqlStatement& s) { BindDisk(s, 1, disk, entries.size()); }));
  }
  const std::int64_t id = stored ? *stored : state.db.lastInsertRowid();
  // Rows under this id, also ones left by a disk deleted by hand, go first.
  QB_TRY(DeleteRowsOf(state, id));
  QB_TRY(InsertInBatches(state, InsertEntriesSqls(), entries.size(),
                         [&](SqlStatement& s, std::size_t from, std::size_t rows) {
                           s.BindInt(1, id);
                           s.BindInt(2, static_cast<std::int64_t>(from));
                           for (std::size_t k = 0; k < rows; ++k) {
                             BindEntry(s, 3 + static_cast<int>(k) * kEntryColumnCount,
                                       entries[from + k]);
                           }
                         }));
  // Every run of the disk in one list, each with its entry's position.
  std::vector<std::pair<std::int64_t, const ByteRun*>> runs;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    for (const ByteRun& r : entries[k].runs) runs.emplace_back(static_cast<std::int64_t>(k), &r);
  }
  QB_TRY(InsertInBatches(state, InsertRunsSqls(), runs.size(),
                         [&](SqlStatement& s, std::size_t from, std::size_t rows) {
                           s.BindInt(1, id);
                           for (std::size_t k = 0; k < rows; ++k) {
                             const auto& [position, r] = runs[from + k];
                             const int first = 2 + static_cast<int>(k) * kRunColumnCount;
                             s.BindInt(first, position);
                             s.BindInt(first + 1, r->fileOffset);
                             s.BindInt(first + 2, r->imageOffset);
                             s.BindInt(first + 3, r->length);
                           }
                         }));
  QB_TRY(WriteBadSectors(state, id, disk.badSectors));
  return CheckReadsBack(state, id, disk, entries);
}

}  // namespace

// ---- runs ------------------------------------------------------------------

Result<IndexWriteRun> CollectionIndex::BeginRun() {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  if (state_->runOpen || state_->db.inTransaction())
    return Fail(kIndexFailed, "The index " + state_->fileName + " is in use.");
  if (Status begun = state_->db.Execute("BEGIN IMMEDIATE"); !begun.ok())
    return IndexWriteFailure(*state_, begun.error());
  state_->runOpen = true;
  return IndexWriteRun(state_.get());
}

IndexWriteRun::IndexWriteRun(IndexWriteRun&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

IndexWriteRun::~IndexWriteRun() { End(); }

Status IndexWriteRun::Add(const IndexedDisk& disk, const std::vector<IndexedEntry>& entries) {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  QB_TRY(CheckRecord(*state_, disk, entries));
  // No savepoint per disk (its journal copies every page the disk touches,
  // and add ends its run at a failure anyway): a write that fails ends the
  // run.
  Status written = WriteDiskRows(*state_, disk, entries);
  if (!written.ok()) End();
  return written;
}

Status IndexWriteRun::MarkOutOfDate(std::string_view name) {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  Status marked = MarkRowsOutOfDate(*state_, name);
  if (!marked.ok()) End();
  return marked;
}

Status IndexWriteRun::Rekey(const std::vector<KeyChange>& changes) {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  Status applied = ApplyKeyChanges(*state_, changes);
  if (!applied.ok()) End();
  return applied;
}

Status IndexWriteRun::CommitSoFar() {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  IndexState& state = *state_;
  if (Status done = state.db.Execute("COMMIT"); !done.ok()) {
    const Error failed = IndexWriteFailure(state, done.error());
    End();
    return failed;
  }
  if (Status begun = state.db.Execute("BEGIN IMMEDIATE"); !begun.ok()) {
    state.runOpen = false;
    state_ = nullptr;
    return IndexWriteFailure(state, begun.error());
  }
  return Ok();
}

void IndexWriteRun::End() {
  if (state_ == nullptr) return;
  IndexState& state = *std::exchange(state_, nullptr);
  if (!state.runOpen) return;
  state.runOpen = false;
  if (state.db.inTransaction()) IgnoreCleanupResult(state.db.Execute("ROLLBACK"));
}

Status IndexWriteRun::Commit() {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  IndexState& state = *state_;
  if (Status done = CommitRecorded(state); !done.ok()) {
    return IndexWriteFailure(state, done.error());  // rolled back when the run goes
  }
  state.runOpen = false;
  state_ = nullptr;
  return Ok();
}

// ---- single writes ---------------------------------------------------------

Status CollectionIndex::ReplaceDisk(const IndexedDisk& disk,
                                    const std::vector<IndexedEntry>& entries) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY(CheckRecord(*state_, disk, entries));
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY(WriteDiskRows(*state_, disk, entries));
  return scope.Commit();
}

namespace {

// Whether digests recorded would give way to now: a digest recorded that
// now lacks or differs from.
bool Replaces(const Hashes& recorded, const Hashes& now) {
  return (recorded.crc32 && recorded.crc32 != now.crc32) ||
         (!recorded.md5.empty() && recorded.md5 != now.md5) ||
         (!recorded.sha1.empty() && recorded.sha1 != now.sha1);
}

// The recorded digests of the disk's current rows that disk and entries
// (a reading of the same list) would replace: "image", then the files'
// paths in list order.
Result<std::vector<std::string>> DigestsReplaced(IndexState& state, const IndexedDisk& disk,
                                                 const std::vector<IndexedEntry>& entries) {
  std::vector<std::string> replaced;
  QB_TRY_ASSIGN(const std::optional<std::int64_t> id, StoredDiskId(state, disk.name));
  if (!id) return replaced;
  QB_TRY_ASSIGN(const std::optional<StoredRows> stored, ReadStoredDisk(state, *id, true, false));
  // Only rows of the very list read again are what verify holds the
  // diskette against; rows of another list are replaced as they are.
  if (!stored || stored->disk.fingerprint != disk.fingerprint) return replaced;
  if (Replaces(stored->disk.image, disk.image) || Replaces(stored->disk.decoded, disk.decoded))
    replaced.emplace_back("image");
  std::unordered_map<std::string_view, const Hashes*> recorded;
  for (const IndexedEntry& entry : stored->entries)
    if (!entry.member) recorded.emplace(entry.path, &entry.hashes);
  for (const IndexedEntry& entry : entries) {
    if (entry.member) continue;
    const auto found = recorded.find(entry.path);
    if (found != recorded.end() && Replaces(*found->second, entry.hashes))
      replaced.push_back(entry.path);
  }
  return replaced;
}

}  // namespace

Result<std::vector<std::string>> CollectionIndex::ReplaceDiskKeepingDigests(
    const IndexedDisk& disk, const std::vector<IndexedEntry>& entries) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY(CheckRecord(*state_, disk, entries));
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY_ASSIGN(std::vector<std::string> replaced, DigestsReplaced(*state_, disk, entries));
  if (!replaced.empty()) return replaced;
  QB_TRY(WriteDiskRows(*state_, disk, entries));
  QB_TRY(scope.Commit());
  return replaced;
}

Status CollectionIndex::DeleteDisk(std::string_view name) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY_ASSIGN(const std::optional<StoredDisk> stored, FindDisk(*state_, name));
  if (stored) {
    QB_TRY(DeleteRowsOf(*state_, stored->id));
    QB_TRY(Write(*state_, kDeleteDisk, [&](SqlStatement& s) { s.BindInt(1, stored->id); }));
  }
  return scope.Commit();
}

Status CollectionIndex::MarkOutOfDate(std::string_view name) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY(MarkRowsOutOfDate(*state_, name));
  return scope.Commit();
}

Status CollectionIndex::Rekey(const std::vector<KeyChange>& changes) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY(ApplyKeyChanges(*state_, changes));
  return scope.Commit();
}

Status CollectionIndex::RenameDisk(std::string_view oldName, Fingerprint oldFingerprint,
                                   std::string_view newName, Fingerprint newFingerprint) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY_ASSIGN(const std::optional<StoredDisk> stored, FindDisk(*state_, oldName));
  if (stored) {
    if (newName != oldName) {
      QB_TRY_ASSIGN(const std::optional<StoredDisk> taken, FindDisk(*state_, newName));
      if (taken) {
        QB_TRY(DeleteRowsOf(*state_, taken->id));
        QB_TRY(Write(*state_, kDeleteDisk, [&](SqlStatement& s) { s.BindInt(1, taken->id); }));
      }
    }
    // Rows that described another list than the renamed one keep their
    // fingerprint: it names the old disk name, so they stay stale.
    const Fingerprint kept =
        stored->fingerprint == oldFingerprint ? newFingerprint : stored->fingerprint;
    QB_TRY(Write(*state_, kRenameDisk, [&](SqlStatement& s) {
      s.BindInt(1, stored->id);
      s.BindText(2, newName);
      s.BindInt(3, StoredFingerprint(kept));
    }));
  }
  return scope.Commit();
}

Result<HashWrite> CollectionIndex::UpdateHashes(const HashUpdate& update) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  std::string problem = HashesProblem(update.image);
  if (problem.empty()) problem = HashesProblem(update.decoded);
  for (const FileHashes& file : update.files) {
    if (problem.empty()) problem = HashesProblem(file.file.hashes);
  }
  if (!problem.empty())
    return Fail(kIndexFailed,
                "Unable to write to the index " + state_->fileName + " (" + problem + ").");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY_ASSIGN(const std::optional<StoredDisk> stored, FindDisk(*state_, update.name));
  if (!stored) return HashWrite::kAbsent;
  if (stored->fingerprint != update.fingerprint) return HashWrite::kStale;
  const std::int64_t id = stored->id;
  // A row that did not take the hashes describes something else: the
  // transaction goes back whole.
  const auto changedOne = [&]() { return state_->db.changes() != 1; };
  QB_TRY(Write(*state_, kSetDiskHashes, [&](SqlStatement& s) {
    s.BindInt(1, id);
    s.BindInt(2, update.hashed ? 1 : 0);
    s.BindCopiedTextOrNull(3, CrcText(update.image.crc32));
    s.BindTextOrNull(4, update.image.md5);
    s.BindTextOrNull(5, update.image.sha1);
    s.BindOptionalInt(6, update.decodedSize);
    s.BindCopiedTextOrNull(7, CrcText(update.decoded.crc32));
    s.BindTextOrNull(8, update.decoded.md5);
    s.BindTextOrNull(9, update.decoded.sha1);
    s.BindOptionalInt(10, update.imageSize);
  }));
  if (changedOne()) return HashWrite::kChanged;
  for (const FileHashes& file : update.files) {
    if (static_cast<std::int64_t>(file.position) >= stored->entryCount)
      return Fail(kIndexFailed, "Unable to write to the index " + state_->fileName +
                                    " (an entry beyond the list).");
    const IndexedEntry& read = file.file;
    QB_TRY(Write(*state_, kSetFileHashes, [&](SqlStatement& s) {
      s.BindInt(1, id);
      s.BindInt(2, static_cast<std::int64_t>(file.position));
      s.BindCopiedTextOrNull(3, CrcText(read.hashes.crc32));
      s.BindTextOrNull(4, read.hashes.md5);
      s.BindTextOrNull(5, read.hashes.sha1);
      s.BindInt(6, read.onBadSector ? 1 : 0);
      s.BindText(7, read.path);
      s.BindInt(8, read.size);
      s.BindInt(9, read.dosDate);
      s.BindInt(10, read.dosTime);
      if (read.firstCluster) {
        s.BindInt(11, *read.firstCluster);
      } else {
        s.BindNull(11);
      }
    }));
    if (changedOne()) return HashWrite::kChanged;
  }
  if (update.badSectors) {
    QB_TRY(Write(*state_, kDeleteBadSectors, [&](SqlStatement& s) { s.BindInt(1, id); }));
    QB_TRY(WriteBadSectors(*state_, id, *update.badSectors));
  }
  QB_TRY(scope.Commit());
  return HashWrite::kWritten;
}

Status CollectionIndex::CarryDisksInto(CollectionIndex& target,
                                       const std::vector<KeyChange>& changes) {
  if (!isOpen() || !target.isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(IndexWriteRun run, target.BeginRun());
  for (const KeyChange& change : changes) {
    QB_TRY_ASSIGN(const std::optional<std::int64_t> id, StoredDiskId(*state_, change.name));
    if (!id) continue;
    QB_TRY_ASSIGN(std::optional<StoredRows> rows, ReadStoredDisk(*state_, *id, true, true));
    if (rows) QB_TRY(run.Add(rows->disk, rows->entries));
  }
  QB_TRY(run.Rekey(changes));
  return run.Commit();
}

}  // namespace qb
