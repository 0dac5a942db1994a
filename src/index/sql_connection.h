// An owned SQLite connection and its prepared statements (used by one
// thread at a time), opened for a file that comes from outside: defensive mode, no trust in the
// schema, no triggers, views or extensions, and bounds on every size SQLite lets a file or a
// statement set. Failures are SQLite's extended result codes with its message.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qb {

// The longest text or blob a connection reads or writes: a longer value in
// a file is refused by SQLite itself (SQLITE_TOOBIG).
inline constexpr int kSqlLongestValue = 1 << 20;

// The first bytes of a WAL file: its magic, version, page size, checkpoint
// sequence, the two salts (new at every restart of the WAL, partly random)
// and their checksum.
using WalHeader = std::array<unsigned char, 32>;

class SqlStatement {
 public:
  SqlStatement() = default;
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement& operator=(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  // Parameters are numbered from 1. A text is not copied: it must stay
  // as it is until the statement is stepped.
  void BindInt(int index, std::int64_t value);
  void BindText(int index, std::string_view text);
  void BindNull(int index);
  void BindOptionalInt(int index, const std::optional<std::int64_t>& value);
  // An empty text is stored as NULL.
  void BindTextOrNull(int index, std::string_view text);
  // The same for a text SQLite keeps a copy of.
  void BindCopiedTextOrNull(int index, std::string_view text);

  // True when a row is there to read, false when the statement is done.
  Result<bool> Step();
  // Steps to the end, for a statement that gives no rows.
  Status Run();
  // Ready to run again, with no parameters bound.
  void Reset();

  bool IsNull(int column) const;
  bool IsInt(int column) const;
  bool IsText(int column) const;
  std::int64_t Int(int column) const;
  std::string_view Text(int column) const;

 private:
  friend class SqlConnection;
  SqlStatement(sqlite3_stmt* statement, sqlite3* db) : statement_(statement), db_(db) {}
  Error Failed(int code) const;

  sqlite3_stmt* statement_ = nullptr;
  sqlite3* db_ = nullptr;
};

class SqlConnection {
 public:
  SqlConnection() = default;
  ~SqlConnection();
  SqlConnection(SqlConnection&& other) noexcept;
  SqlConnection& operator=(SqlConnection&& other) noexcept;
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Opens path for reading and writing, creating an empty file when none is
  // there; never through a link at its name. Nothing is read yet: the first
  // statement reads the file and so tells whether it is a database.
  static Result<SqlConnection> Open(const std::string& path);

  bool isOpen() const { return db_ != nullptr; }
  Result<SqlStatement> Prepare(std::string_view sql);
  // Runs one statement that gives no rows (or whose rows are not wanted).
  Status Execute(std::string_view sql);
  // Runs a statement whose one row holds one integer.
  Result<std::int64_t> QueryInt(std::string_view sql);
  bool inTransaction() const;
  // The rowid the last INSERT of this connection gave its row.
  std::int64_t lastInsertRowid() const;
  // The rows the last INSERT, UPDATE or DELETE of this connection changed.
  std::int64_t changes() const;
  // Inside a write transaction: writes the pages changed so far to the
  // journal (the WAL restarts then, if it is to), so that the header the
  // commit will leave can be read before the commit.
  Status FlushChanges();
  // The header of the WAL this connection writes, as it is in the file now;
  // none when the file is not in WAL mode or its WAL is still empty.
  Result<std::optional<WalHeader>> ReadWalHeader();
  void Close();

 private:
  explicit SqlConnection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// True for the result codes that mean the file is no database of the
// expected shape (not a database, a malformed one), as opposed to a refusal
// of the host or of another program's lock.
bool IsDamageCode(int code);
// True for the result codes of a lock the file system refused (some
// network shares take none).
bool IsLockRefusal(int code);

}  // namespace qb
