#include "index/collection_index.h"

#include <cerrno>
#include <utility>

#include "index/index_file.h"
#include "index/index_rows.h"
#include "index/index_schema.h"
#include "index/index_state.h"
#include "index/journal_check.h"
#include "platform/home.h"

namespace qb {

namespace {

// What the open found: nothing wrong (empty), or why the file is no index.
using Damage = std::string;

Error OpenFailure(const IndexState& state, const std::string& why) {
  return Fail(kIndexFailed, "Unable to open the index " + state.fileName + " (" + why + ").");
}

// A failure of SQLite while opening: damage when it tells of a file that
// is no database, else a failure of the open.
Result<Damage> Classified(const IndexState& state, const Error& failure) {
  if (IsDamageCode(failure.code)) return Damage(failure.message);
  if (IsLockRefusal(failure.code)) return OpenFailure(state, "the file system refuses locks");
  return OpenFailure(state, failure.message);
}

// Gives an empty file the tables, unless another program did so first.
Status MakeTables(IndexState& state) {
  QB_TRY(state.db.Execute("PRAGMA journal_mode = WAL"));
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(state));
  QB_TRY_ASSIGN(const std::int64_t id, state.db.QueryInt("PRAGMA application_id"));
  if (id == 0) QB_TRY(CreateIndexSchema(state.db));
  return scope.Commit();
}

// Brings a file of an older version up to this one, unless another program
// did so first.
Status Migrate(IndexState& state) {
  QB_TRY_ASSIGN(WriteScope scope, WriteScope::Begin(state));
  QB_TRY_ASSIGN(const std::int64_t version, state.db.QueryInt("PRAGMA user_version"));
  if (version < kIndexSchemaVersion)
    QB_TRY(MigrateIndexSchema(state.db, static_cast<int>(version)));
  return scope.Commit();
}

// Opens the file at state.path, with the journals beside it checked first
// (their notice, if any, added to notice), and marks it open in this
// process. The check ends once the first read has taken SQLite's locks.
Result<Damage> OpenWithJournals(IndexState& state, std::string& notice) {
  Result<JournalCheck> check = CheckIndexJournals(state.path);
  if (!check.ok()) return OpenFailure(state, check.error().message);
  if (!check->notice().empty()) notice += (notice.empty() ? "" : " ") + check->notice();
  Result<SqlConnection> db = SqlConnection::Open(state.path);
  if (!db.ok()) return Classified(state, db.error());
  state.db = std::move(db).value();
  // The file SQLite opened (made, when it was missing).
  if (Result<IndexFileFound> opened = FindIndexFile(state.path);
      opened.ok() && opened->kind == IndexFileKind::kPlainFile) {
    state.opened = *opened;
    state.mark = OpenIndexMark(opened->device, opened->inode);
  }
  if (Status read = state.db.Execute("SELECT 1 FROM main.sqlite_schema LIMIT 1"); !read.ok())
    return Classified(state, read.error());
  check->End();
  return Damage();
}

// Opens the file at state.path and checks that it is an index of this
// version (making or migrating it when it is empty or older); notice gains
// what the user is to be told of the journals beside it.
Result<Damage> OpenChecked(IndexState& state, std::string& notice) {
  Result<IndexFileFound> found = FindIndexFile(state.path);
  if (!found.ok()) return OpenFailure(state, found.error().message);
  state.opened = *found;
  if (found->kind == IndexFileKind::kOther) return Damage("it is not a plain file");
  QB_TRY_ASSIGN(const Damage opened, OpenWithJournals(state, notice));
  if (!opened.empty()) return opened;

  for (int pass = 0; pass < 2; ++pass) {
    Result<std::int64_t> id = state.db.QueryInt("PRAGMA application_id");
    if (!id.ok()) return Classified(state, id.error());
    Result<std::int64_t> version = state.db.QueryInt("PRAGMA user_version");
    if (!version.ok()) return Classified(state, version.error());
    if (*id == 0 && *version == 0 && pass == 0) {
      Result<std::int64_t> objects = state.db.QueryInt("SELECT count(*) FROM main.sqlite_schema");
      if (!objects.ok()) return Classified(state, objects.error());
      if (*objects != 0) return Damage("it is not an index of this program");
      if (Status made = MakeTables(state); !made.ok()) return Classified(state, made.error());
      continue;
    }
    if (*id != kIndexApplicationId || *version < 1) {
      return Damage("it is not an index of this program");
    }
    if (*version > kIndexSchemaVersion) return Damage("a newer version of the program made it");
    Result<std::string> difference = SchemaDifference(state.db, static_cast<int>(*version));
    if (!difference.ok()) return Classified(state, difference.error());
    if (!difference->empty()) return Damage(*difference);
    if (*version == kIndexSchemaVersion) break;
    if (pass == 1) return Damage("it cannot be brought up to this version");
    if (Status migrated = Migrate(state); !migrated.ok())
      return Classified(state, migrated.error());
  }
  // A file someone turned back to another journal mode gets WAL again;
  // when another program holds it open that waits for a later open.
  (void)state.db.Execute("PRAGMA journal_mode = WAL");
  // In WAL mode a commit is whole after a crash; only the last ones may be
  // lost at a power cut, which leaves the index stale, not wrong.
  if (Status s = state.db.Execute("PRAGMA synchronous = NORMAL"); !s.ok())
    return Classified(state, s.error());
  // The catalog's disks as a view asks about them (temp: this connection's).
  // The keys a rebuild of the catalog gives its disks' lists (temp too).
  for (const char* sql :
       {"CREATE TEMP TABLE catalog_order (ord INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "fingerprint INTEGER NOT NULL)",
        "CREATE INDEX temp.catalog_order_by_name ON catalog_order (name, fingerprint)",
        "CREATE TEMP TABLE key_changes (name TEXT PRIMARY KEY, old_key INTEGER NOT NULL, "
        "new_key INTEGER NOT NULL)"}) {
    if (Status s = state.db.Execute(sql); !s.ok()) return Classified(state, s.error());
  }
  return Damage();
}

void CloseState(IndexState& state) {
  state.statements.clear();
  state.db.Close();
  state.mark = OpenIndexMark();
  ++state.viewGeneration;
}

// "The index NAME.QXI is damaged: what" from its message, without the stop.
std::string WithoutStop(const std::string& message) {
  return !message.empty() && message.back() == '.' ? message.substr(0, message.size() - 1)
                                                   : message;
}

// Keeps the damaged file aside and makes a new one; the notice for it.
Result<std::string> Remade(IndexState& state, const std::string& damageMessage) {
  std::string notice;
  CloseState(state);
  // Another program that met the same damage may have set the file aside
  // and made a new index already: that one is opened, never set aside.
  Result<IndexFileFound> now = FindIndexFile(state.path);
  if (now.ok() && !now->SameFile(state.opened)) {
    Result<Damage> again = OpenChecked(state, notice);
    if (again.ok() && again->empty()) return notice;
    CloseState(state);
    return again.ok() ? OpenFailure(state, *again) : again.TakeError();
  }
  Result<std::string> kept = KeepIndexAside(state.path);
  if (!kept.ok()) {
    return Fail(kIndexFailed, WithoutStop(damageMessage) + "; it could not be kept aside (" +
                                  kept.error().message + ").");
  }
  Result<Damage> again = OpenChecked(state, notice);
  if (!again.ok()) {
    CloseState(state);
    return again.TakeError();
  }
  if (!again->empty()) {
    CloseState(state);
    return OpenFailure(state, "a new one is damaged at once: " + *again);
  }
  return WithoutStop(damageMessage) + "; kept as " + *kept + ", a new one is made." +
         (notice.empty() ? "" : " " + notice);
}

}  // namespace

CollectionIndex::CollectionIndex() = default;
CollectionIndex::~CollectionIndex() { Close(); }
CollectionIndex::CollectionIndex(CollectionIndex&& other) noexcept = default;
CollectionIndex& CollectionIndex::operator=(CollectionIndex&& other) noexcept = default;

Result<CollectionIndex::Opened> CollectionIndex::Open(const std::string& home,
                                                      std::string_view catalogName) {
  Result<std::string> fileName = IndexFileName(catalogName);
  if (!fileName.ok()) return Fail(kIndexFailed, fileName.error().message);
  auto state = std::make_unique<IndexState>();
  state->fileName = *fileName;
  state->path = HomeFile(home, *fileName);
  Opened opened;
  QB_TRY_ASSIGN(const Damage damage, OpenChecked(*state, opened.notice));
  if (!damage.empty()) {
    QB_TRY_ASSIGN(const std::string remade, Remade(*state, IndexDamaged(*state, damage).message));
    opened.notice += (opened.notice.empty() || remade.empty() ? "" : " ") + remade;
    opened.damaged = true;
  }
  opened.index.state_ = std::move(state);
  return opened;
}

bool CollectionIndex::isOpen() const { return state_ != nullptr && state_->db.isOpen(); }

const std::string& CollectionIndex::fileName() const { return state_->fileName; }

const std::string& CollectionIndex::path() const { return state_->path; }

Result<std::string> CollectionIndex::SetAside(const Error& damage) {
  if (state_ == nullptr) return Fail(kIndexFailed, "No index is open.");
  if (state_->runOpen) return Fail(kIndexFailed, "The index " + state_->fileName + " is in use.");
  return Remade(*state_, damage.message);
}

void CollectionIndex::Close() {
  if (state_ != nullptr) CloseState(*state_);
}

}  // namespace qb
