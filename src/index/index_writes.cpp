// Every write of the index: a disk's rows replaced, deleted, renamed, given
// hashes, or carried into another index, each in one transaction.
#include <string>

#include "index/collection_index.h"
#include "index/disk_reads.h"
#include "index/index_rows.h"
#include "index/index_state.h"
#include "platform/cleanup.h"

namespace qb {

namespace {

// The upsert keeps a disk's id when it is read again.
const std::string& UpsertDiskSql() {
  static const std::string sql = [] {
    std::string text = std::string("INSERT INTO main.disks (" QB_INDEX_DISK_COLUMNS ") VALUES (?1");
    for (int k = 2; k <= kDiskColumnCount; ++k) text += ", ?" + std::to_string(k);
    text += ") ON CONFLICT (name) DO UPDATE SET ";
    // Every column but the name from the new row.
    std::string_view columns = QB_INDEX_DISK_COLUMNS;
    columns.remove_prefix(columns.find(", ") + 2);
    for (bool first = true; !columns.empty(); first = false) {
      const std::size_t comma = columns.find(", ");
      const std::string column(columns.substr(0, comma));
      text += (first ? "" : ", ") + column + " = excluded." + column;
      columns.remove_prefix(comma == std::string_view::npos ? columns.size() : comma + 2);
    }
    return text + " RETURNING id";
  }();
  return sql;
}

constexpr char kInsertEntry[] =
    "INSERT INTO main.entries (disk, position, " QB_INDEX_ENTRY_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)";
constexpr char kInsertRun[] =
    "INSERT OR IGNORE INTO main.byte_runs (disk, position, file_offset, image_offset, length) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr char kInsertBadSector[] =
    "INSERT OR IGNORE INTO main.bad_sectors (disk, offset, cylinder, head, sector) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr char kDiskByName[] =
    "SELECT id, fingerprint, entry_count FROM main.disks WHERE name = ?1";
constexpr char kDeleteEntries[] = "DELETE FROM main.entries WHERE disk = ?1";
constexpr char kDeleteRuns[] = "DELETE FROM main.byte_runs WHERE disk = ?1";
constexpr char kDeleteBadSectors[] = "DELETE FROM main.bad_sectors WHERE disk = ?1";
constexpr char kDeleteDisk[] = "DELETE FROM main.disks WHERE id = ?1";
constexpr char kRenameDisk[] = "UPDATE main.disks SET name = ?2, fingerprint = ?3 WHERE id = ?1";
constexpr char kSetDiskHashes[] =
    "UPDATE main.disks SET hashed = ?2, image_crc32 = ?3, image_md5 = ?4, image_sha1 = ?5, "
    "decoded_size = ?6, decoded_crc32 = ?7, decoded_md5 = ?8, decoded_sha1 = ?9 WHERE id = ?1";
constexpr char kSetFileHashes[] =
    "UPDATE main.entries SET crc32 = ?3, md5 = ?4, sha1 = ?5, bad = ?6 "
    "WHERE disk = ?1 AND position = ?2";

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
  QB_TRY_ASSIGN(const std::optional<StoredRows> rows, ReadStoredDisk(state, id, true, true));
  if (rows && rows->disk == disk && rows->entries == entries) return Ok();
  Result<SqlStatement> check = state.db.Prepare("PRAGMA main.integrity_check(1)");
  if (!check.ok()) return IndexReadFailure(state, check.error());
  Result<bool> row = check->Step();
  if (!row.ok()) return IndexReadFailure(state, row.error());
  if (*row && check->IsText(0) && check->Text(0) != "ok")
    return IndexDamaged(state, "its rows do not read back as written");
  return Ok();
}

// The disk's rows as this reading gives them, inside the open transaction.
Status WriteDiskRows(IndexState& state, const IndexedDisk& disk,
                     const std::vector<IndexedEntry>& entries) {
  if (std::string problem = RecordProblem(disk, entries); !problem.empty())
    return Fail(kIndexFailed,
                "Unable to write to the index " + state.fileName + " (" + problem + ").");
  std::int64_t id = 0;
  {
    QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, UpsertDiskSql().c_str()));
    BindDisk(*use, 1, disk, entries.size());
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexWriteFailure(state, row.error());
    if (!*row || !use->IsInt(0)) return IndexDamaged(state, "a disk's row is not valid");
    id = use->Int(0);
  }
  // Rows under this id, also ones left by a disk deleted by hand, go first.
  QB_TRY(DeleteRowsOf(state, id));
  QB_TRY_ASSIGN(StatementUse entry, KeptStatement(state, kInsertEntry));
  QB_TRY_ASSIGN(StatementUse run, KeptStatement(state, kInsertRun));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto position = static_cast<std::int64_t>(k);
    entry->BindInt(1, id);
    entry->BindInt(2, position);
    BindEntry(*entry, 3, entries[k]);
    if (Status s = entry->Run(); !s.ok()) return IndexWriteFailure(state, s.error());
    for (const ByteRun& r : entries[k].runs) {
      run->BindInt(1, id);
      run->BindInt(2, position);
      run->BindInt(3, r.fileOffset);
      run->BindInt(4, r.imageOffset);
      run->BindInt(5, r.length);
      if (Status s = run->Run(); !s.ok()) return IndexWriteFailure(state, s.error());
    }
  }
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

IndexWriteRun::~IndexWriteRun() {
  if (state_ == nullptr || !state_->runOpen) return;
  state_->runOpen = false;
  if (state_->db.inTransaction()) IgnoreCleanupResult(state_->db.Execute("ROLLBACK"));
}

Status IndexWriteRun::Add(const IndexedDisk& disk, const std::vector<IndexedEntry>& entries) {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY(WriteDiskRows(*state_, disk, entries));
  return scope.Commit();
}

Status IndexWriteRun::Commit() {
  if (state_ == nullptr || !state_->runOpen || !state_->db.inTransaction())
    return Fail(kIndexFailed, "The index write has ended.");
  IndexState& state = *state_;
  if (Status done = state.db.Execute("COMMIT"); !done.ok()) {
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
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY(WriteDiskRows(*state_, disk, entries));
  return scope.Commit();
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

Result<DiskState> CollectionIndex::UpdateHashes(const HashUpdate& update) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  std::string problem = HashesProblem(update.image);
  if (problem.empty()) problem = HashesProblem(update.decoded);
  for (const FileHashes& file : update.files) {
    if (problem.empty()) problem = HashesProblem(file.hashes);
  }
  if (!problem.empty())
    return Fail(kIndexFailed,
                "Unable to write to the index " + state_->fileName + " (" + problem + ").");
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(*state_));
  QB_TRY_ASSIGN(const std::optional<StoredDisk> stored, FindDisk(*state_, update.name));
  if (!stored) return DiskState::kAbsent;
  if (stored->fingerprint != update.fingerprint) return DiskState::kStale;
  const std::int64_t id = stored->id;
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
  }));
  for (const FileHashes& file : update.files) {
    if (static_cast<std::int64_t>(file.position) >= stored->entryCount)
      return Fail(kIndexFailed, "Unable to write to the index " + state_->fileName +
                                    " (an entry beyond the list).");
    QB_TRY(Write(*state_, kSetFileHashes, [&](SqlStatement& s) {
      s.BindInt(1, id);
      s.BindInt(2, static_cast<std::int64_t>(file.position));
      s.BindCopiedTextOrNull(3, CrcText(file.hashes.crc32));
      s.BindTextOrNull(4, file.hashes.md5);
      s.BindTextOrNull(5, file.hashes.sha1);
      s.BindInt(6, file.onBadSector ? 1 : 0);
    }));
  }
  if (update.badSectors) {
    QB_TRY(Write(*state_, kDeleteBadSectors, [&](SqlStatement& s) { s.BindInt(1, id); }));
    QB_TRY(WriteBadSectors(*state_, id, *update.badSectors));
  }
  QB_TRY(scope.Commit());
  return DiskState::kCurrent;
}

Status CollectionIndex::CarryDisksInto(CollectionIndex& target,
                                       const std::vector<std::string>& names) {
  if (!isOpen() || !target.isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(IndexWriteRun run, target.BeginRun());
  for (const std::string& name : names) {
    QB_TRY_ASSIGN(const std::optional<std::int64_t> id, StoredDiskId(*state_, name));
    if (!id) continue;
    QB_TRY_ASSIGN(std::optional<StoredRows> rows, ReadStoredDisk(*state_, *id, true, true));
    if (rows) QB_TRY(run.Add(rows->disk, rows->entries));
  }
  return run.Commit();
}

}  // namespace qb
