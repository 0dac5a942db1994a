#include "index/index_state.h"

#include "index/collection_index.h"
#include "index/wal_record.h"
#include "platform/cleanup.h"

namespace qb {

namespace {

Status Record(IndexState& state, const WalHeader& header) {
  if (ReadWalRecord(state.path, state.opened.inode) == header) return Ok();
  return WriteWalRecord(state.path, state.opened.inode, header);
}

}  // namespace

Status CommitRecorded(IndexState& state) {
  // The pages written out now make the WAL restart, if it is to, under this
  // write lock: its new header is recorded before anything is committed
  // under it.
  QB_TRY(state.db.FlushChanges());
  QB_TRY_ASSIGN(const std::optional<WalHeader> before, state.db.ReadWalHeader());
  if (before) QB_TRY(Record(state, *before));
  QB_TRY(state.db.Execute("COMMIT"));
  // A commit that had nothing to write out before (its first page alone)
  // may have restarted the WAL as it committed: recorded now, under the
  // write lock again, unless another writer holds it (and records what it
  // writes the same way).
  Result<std::optional<WalHeader>> after = state.db.ReadWalHeader();
  if (after.ok() && *after == before) return Ok();
  if (!state.db.Execute("BEGIN IMMEDIATE").ok()) return Ok();
  Status recorded = Ok();
  if (Result<std::optional<WalHeader>> now = state.db.ReadWalHeader(); !now.ok()) {
    recorded = now.TakeError();
  } else if (*now) {
    recorded = Record(state, **now);
  }
  IgnoreCleanupResult(state.db.Execute("COMMIT"));
  return recorded;
}

Result<StatementUse> KeptStatement(IndexState& state, const char* sql) {
  auto found = state.statements.find(sql);
  if (found == state.statements.end()) {
    Result<SqlStatement> prepared = state.db.Prepare(sql);
    if (!prepared.ok()) return IndexReadFailure(state, prepared.error());
    found = state.statements.emplace(sql, std::move(prepared).value()).first;
  }
  found->second.Reset();
  return StatementUse(&found->second);
}

Error IndexDamaged(const IndexState& state, std::string_view what) {
  return Fail(kIndexDamaged,
              "The index " + state.fileName + " is damaged: " + std::string(what) + ".");
}

Error IndexReadFailure(const IndexState& state, const Error& failure) {
  if (IsDamageCode(failure.code)) return IndexDamaged(state, failure.message);
  return Fail(kIndexFailed,
              "Unable to read the index " + state.fileName + " (" + failure.message + ").");
}

Error IndexWriteFailure(const IndexState& state, const Error& failure) {
  if (IsDamageCode(failure.code)) return IndexDamaged(state, failure.message);
  return Fail(kIndexFailed,
              "Unable to write to the index " + state.fileName + " (" + failure.message + ").");
}

Result<WriteScope> WriteScope::Begin(IndexState& state) {
  const bool nested = state.db.inTransaction();
  if (Status begun = state.db.Execute(nested ? "SAVEPOINT disk_write" : "BEGIN IMMEDIATE");
      !begun.ok())
    return IndexWriteFailure(state, begun.error());
  return WriteScope(&state, nested);
}

WriteScope::~WriteScope() {
  if (state_ == nullptr) return;
  if (nested_) {
    IgnoreCleanupResult(state_->db.Execute("ROLLBACK TO disk_write"));
    IgnoreCleanupResult(state_->db.Execute("RELEASE disk_write"));
  } else if (state_->db.inTransaction()) {
    IgnoreCleanupResult(state_->db.Execute("ROLLBACK"));
  }
}

Status WriteScope::Commit() {
  IndexState* state = std::exchange(state_, nullptr);
  Status done = nested_ ? state->db.Execute("RELEASE disk_write") : CommitRecorded(*state);
  if (done.ok()) return Ok();
  // A failed COMMIT may leave the transaction open: it is not kept.
  state_ = state;
  return IndexWriteFailure(*state, done.error());
}

Result<ReadScope> ReadScope::Begin(IndexState& state) {
  if (state.db.inTransaction()) return ReadScope(nullptr);
  if (Status begun = state.db.Execute("BEGIN"); !begun.ok())
    return IndexReadFailure(state, begun.error());
  return ReadScope(&state);
}

ReadScope::~ReadScope() {
  if (state_ != nullptr) IgnoreCleanupResult(state_->db.Execute("COMMIT"));
}

}  // namespace qb
