// What an open index keeps between calls, shared by its writes and reads,
// and the steps they all take: a prepared statement kept for reuse, one
// transaction, and the messages of failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "index/index_file.h"
#include "index/open_indexes.h"
#include "index/sql_connection.h"
#include "platform/result.h"

namespace qb {

struct IndexState {
  std::string fileName;  // "NAME.QXI"
  std::string path;
  IndexFileFound opened;  // the file the connection was opened on
  OpenIndexMark mark;     // of that file, while db has it open
  SqlConnection db;
  // Prepared once per text; the key is the address of the text constant.
  std::unordered_map<const char*, SqlStatement> statements;
  std::uint64_t viewGeneration = 0;
  bool runOpen = false;
};

// A kept statement, reset and without parameters, reset again when the use
// ends (so that no statement keeps a read of the file going).
class StatementUse {
 public:
  explicit StatementUse(SqlStatement* statement) : statement_(statement) {}
  StatementUse(StatementUse&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)) {}
  StatementUse& operator=(StatementUse&&) = delete;
  ~StatementUse() {
    if (statement_ != nullptr) statement_->Reset();
  }
  SqlStatement* operator->() const { return statement_; }
  SqlStatement& operator*() const { return *statement_; }

 private:
  SqlStatement* statement_;
};

Result<StatementUse> KeptStatement(IndexState& state, const char* sql);

// "The index NAME.QXI is damaged: what."
Error IndexDamaged(const IndexState& state, std::string_view what);
// An SQLite failure of a read or a write, as the user is told it: the
// damage message for a damaged file, else "Unable to read the index ..."
// or "Unable to write to the index ...".
Error IndexReadFailure(const IndexState& state, const Error& failure);
Error IndexWriteFailure(const IndexState& state, const Error& failure);

// Commits the write transaction open on state.db (begun with BEGIN
// IMMEDIATE), its WAL recorded as the index's own first (wal_record.h), so
// that the commit, whenever the program stops, is never taken for a journal
// of another index. A failure is SQLite's or the record's, with the
// transaction still open when the commit did not happen.
Status CommitRecorded(IndexState& state);

// One write transaction: BEGIN IMMEDIATE (the write lock taken at once, so
// two writers never both read and then find they cannot write), or a
// savepoint inside the one already open. Rolled back unless committed.
class WriteScope {
 public:
  static Result<WriteScope> Begin(IndexState& state);
  WriteScope(WriteScope&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), nested_(other.nested_) {}
  WriteScope& operator=(WriteScope&&) = delete;
  ~WriteScope();
  Status Commit();

 private:
  WriteScope(IndexState* state, bool nested) : state_(state), nested_(nested) {}
  IndexState* state_;
  bool nested_;
};

// One read transaction, so that several statements see the file as it was
// when the first began; inside an open transaction it is that one's.
class ReadScope {
 public:
  static Result<ReadScope> Begin(IndexState& state);
  ReadScope(ReadScope&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  ReadScope& operator=(ReadScope&&) = delete;
  ~ReadScope();

 private:
  explicit ReadScope(IndexState* state) : state_(state) {}
  IndexState* state_;  // null when it began none
};

}  // namespace qb
