#include "index/sql_connection.h"

#include <sqlite3.h>

#include <utility>

namespace qb {

namespace {

// Far above what the index's own statements and tables need, far below
// what would let a hostile file or schema take much memory or time.
struct Limit {
  int id;
  int value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_LENGTH, kSqlLongestValue},
    {SQLITE_LIMIT_SQL_LENGTH, 100000},
    {SQLITE_LIMIT_COLUMN, 100},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 8},
    {SQLITE_LIMIT_VDBE_OP, 100000},
    {SQLITE_LIMIT_FUNCTION_ARG, 8},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 1000},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// Nothing in the file may run code or change how SQLite reads it: the
// schema is not trusted (no function with side effects in it), the file
// cannot be written around SQLite (defensive), and triggers and views,
// which the index has none of, never run.
struct Setting {
  int op;
  int value;
};
constexpr Setting kSettings[] = {
    {SQLITE_DBCONFIG_DEFENSIVE, 1},
    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
    {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
    {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    {SQLITE_DBCONFIG_ENABLE_FKEY, 0},
    {SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0},
    {SQLITE_DBCONFIG_DQS_DDL, 0},
    {SQLITE_DBCONFIG_DQS_DML, 0},
};

// A writer waits this long for another program's write to end.
constexpr int kBusyTimeoutMs = 5000;

Error SqlError(sqlite3* db, int code) {
  return Fail(code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

}  // namespace

// ---- statements ------------------------------------------------------------

SqlStatement::~SqlStatement() { sqlite3_finalize(statement_); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_) {}

SqlStatement& SqlStatement::operator=(SqlStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Error SqlStatement::Failed(int code) const { return SqlError(db_, code); }

void SqlStatement::BindInt(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
}

void SqlStatement::BindText(int index, std::string_view text) {
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void SqlStatement::BindNull(int index) { sqlite3_bind_null(statement_, index); }

void SqlStatement::BindOptionalInt(int index, const std::optional<std::int64_t>& value) {
  if (value) {
    BindInt(index, *value);
  } else {
    BindNull(index);
  }
}

void SqlStatement::BindTextOrNull(int index, std::string_view text) {
  if (text.empty()) {
    BindNull(index);
  } else {
    BindText(index, text);
  }
}

void SqlStatement::BindCopiedTextOrNull(int index, std::string_view text) {
  if (text.empty()) {
    BindNull(index);
  } else {
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

Result<bool> SqlStatement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Error error = Failed(rc);
  sqlite3_reset(statement_);
  return error;
}

Status SqlStatement::Run() {
  for (;;) {
    QB_TRY_ASSIGN(const bool row, Step());
    if (!row) break;
  }
  Reset();
  return Ok();
}

void SqlStatement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool SqlStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool SqlStatement::IsInt(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
}

bool SqlStatement::IsText(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_TEXT;
}

std::int64_t SqlStatement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string_view SqlStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return {};
  const int size = sqlite3_column_bytes(statement_, column);
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

// ---- the connection ----------------------------------------------------------

SqlConnection::~SqlConnection() { Close(); }

SqlConnection::SqlConnection(SqlConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqlConnection& SqlConnection::operator=(SqlConnection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

void SqlConnection::Close() {
  // Every statement is finalized by its owner before; v2 closes the
  // connection once the last one goes, whatever the order.
  if (db_ != nullptr) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Result<SqlConnection> SqlConnection::Open(const std::string& path) {
  sqlite3* db = nullptr;
  // A connection is used by one thread at a time: without SQLite's mutex
  // on every call a scan of a million rows takes a quarter less.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                    SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  SqlConnection connection(db);
  if (rc != SQLITE_OK) return SqlError(db, rc);
  for (const Limit& limit : kLimits) sqlite3_limit(db, limit.id, limit.value);
  for (const Setting& setting : kSettings) {
    int now = -1;
    if (sqlite3_db_config(db, setting.op, setting.value, &now) != SQLITE_OK || now != setting.value)
      return Fail(SQLITE_MISUSE, "this SQLite cannot be made safe for files from outside");
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A damaged page is told as such before its cells are read.
  QB_TRY(connection.Execute("PRAGMA cell_size_check = ON"));
  QB_TRY(connection.Execute("PRAGMA mmap_size = 0"));
  // The pages of a whole scan of a large index stay in memory between
  // reads (32 MB at most).
  QB_TRY(connection.Execute("PRAGMA cache_size = -32768"));
  return connection;
}

Result<SqlStatement> SqlConnection::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return SqlError(db_, rc);
  }
  if (statement == nullptr) return Fail(SQLITE_MISUSE, "an empty statement");
  return SqlStatement(statement, db_);
}

Status SqlConnection::Execute(std::string_view sql) {
  QB_TRY_ASSIGN(SqlStatement statement, Prepare(sql));
  return statement.Run();
}

Result<std::int64_t> SqlConnection::QueryInt(std::string_view sql) {
  QB_TRY_ASSIGN(SqlStatement statement, Prepare(sql));
  QB_TRY_ASSIGN(const bool row, statement.Step());
  if (!row || !statement.IsInt(0)) return Fail(SQLITE_MISMATCH, "no integer where one was asked");
  return statement.Int(0);
}

bool SqlConnection::inTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

std::int64_t SqlConnection::lastInsertRowid() const {
  return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

std::int64_t SqlConnection::changes() const { return db_ != nullptr ? sqlite3_changes64(db_) : 0; }

Status SqlConnection::FlushChanges() {
  const int rc = sqlite3_db_cacheflush(db_);
  if (rc != SQLITE_OK) return SqlError(db_, rc);
  return Ok();
}

Result<std::optional<WalHeader>> SqlConnection::ReadWalHeader() {
  // The journal SQLite itself has open (the WAL in WAL mode, else the
  // rollback journal, which has another magic).
  sqlite3_file* journal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK ||
      journal == nullptr || journal->pMethods == nullptr)
    return std::optional<WalHeader>();
  WalHeader header{};
  const int rc = journal->pMethods->xRead(journal, header.data(), header.size(), 0);
  if (rc == SQLITE_IOERR_SHORT_READ) return std::optional<WalHeader>();
  if (rc != SQLITE_OK) return SqlError(nullptr, rc);
  // 0x377f0682 or 0x377f0683, big-endian.
  const bool wal = header[0] == 0x37 && header[1] == 0x7f && header[2] == 0x06 &&
                   (header[3] == 0x82 || header[3] == 0x83);
  if (!wal) return std::optional<WalHeader>();
  return std::optional<WalHeader>(header);
}

bool IsDamageCode(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_TOOBIG;
}

bool IsLockRefusal(int code) {
  switch (code) {
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_UNLOCK:
    case SQLITE_IOERR_SHMLOCK:
    case SQLITE_IOERR_CHECKRESERVEDLOCK: return true;
    default: return false;
  }
}

}  // namespace qb
