#include "index/index_state.h"

#include "index/collection_index.h"
#include "platform/cleanup.h"

namespace qb {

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
  Status done = state->db.Execute(nested_ ? "RELEASE disk_write" : "COMMIT");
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
