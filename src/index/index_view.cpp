// The index seen through a catalog's disks: which rows are current, and
// reading them, one disk or all in catalog order.
#include <limits>
#include <utility>

#include "index/collection_index.h"
#include "index/disk_reads.h"
#include "index/index_rows.h"
#include "index/index_state.h"
#include "platform/cleanup.h"

namespace qb {

namespace {

// temp.catalog_order holds one row per catalog disk: ord (its place in the catalog), its name and
// its stored fingerprint. Each View empties it and fills it again, and every scan joins against
// it.
constexpr char kClearOrder[] = "DELETE FROM temp.catalog_order";
constexpr char kAddToOrder[] =
    "INSERT INTO temp.catalog_order (ord, name, fingerprint) VALUES (?1, ?2, ?3)";
// One statement for all entries, so a scan is one ordered pass over the
// catalog's disks, each disk's entries read in place (their key starts
// with the disk).
// (CROSS JOIN keeps the tables in this order.)
constexpr char kScanEntries[] =
    "SELECT o.ord, d.entry_count, e.position, " QB_INDEX_ENTRY_COLUMNS
    " FROM temp.catalog_order o CROSS JOIN main.disks d CROSS JOIN main.entries e"
    " WHERE d.name = o.name AND d.fingerprint = o.fingerprint AND e.disk = d.id"
    " ORDER BY o.ord, e.position";
// The same pass with only the columns the exports show.
constexpr char kScanListing[] =
    "SELECT o.ord, d.entry_count, e.position, " QB_INDEX_LISTED_COLUMNS
    " FROM temp.catalog_order o CROSS JOIN main.disks d CROSS JOIN main.entries e"
    " WHERE d.name = o.name AND d.fingerprint = o.fingerprint AND e.disk = d.id"
    " ORDER BY o.ord, e.position";
// Ordered like kScanEntries, by order and then position, so that TakeRuns can walk the runs in
// step with the entries, one pass over each statement.
constexpr char kScanRuns[] =
    "SELECT o.ord, r.position, r.file_offset, r.image_offset, r.length"
    " FROM temp.catalog_order o CROSS JOIN main.disks d CROSS JOIN main.byte_runs r"
    " WHERE d.name = o.name AND d.fingerprint = o.fingerprint AND r.disk = d.id"
    " ORDER BY o.ord, r.position, r.file_offset";

// Every stored disk, in name order, whether or not any catalog names it.
constexpr char kStoredDisks[] = "SELECT name, fingerprint FROM main.disks ORDER BY name";

}  // namespace

// Each call takes a new generation. A view made earlier then fails CheckUsable, since the temp
// table it rests on now holds this catalog. Example: view A gets generation 3, the next View makes
// it 4, and from then on A's calls answer "has ended".
Result<IndexView> CollectionIndex::View(const std::vector<CatalogDisk>& catalogDisks) {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  IndexState& state = *state_;
  const std::uint64_t generation = ++state.viewGeneration;
  {
    // Only the connection's own temp table is written: no lock on the file.
    const bool own = !state.db.inTransaction();
    // A savepoint is made only when no transaction is open. Inside a caller's transaction, the
    // rows go into that transaction.
    if (own) {
      if (Status s = state.db.Execute("SAVEPOINT catalog_order"); !s.ok())
        return IndexReadFailure(state, s.error());
    }
    // The fill's failure is kept, not returned at once, so that the savepoint is ended before it
    // is reported.
    Status filled = [&]() -> Status {
      QB_TRY_ASSIGN(StatementUse clear, KeptStatement(state, kClearOrder));
      if (Status s = clear->Run(); !s.ok()) return IndexReadFailure(state, s.error());
      QB_TRY_ASSIGN(StatementUse add, KeptStatement(state, kAddToOrder));
      for (std::size_t k = 0; k < catalogDisks.size(); ++k) {
        add->BindInt(1, static_cast<std::int64_t>(k));
        add->BindText(2, catalogDisks[k].name);
        add->BindInt(3, StoredFingerprint(catalogDisks[k].fingerprint));
        if (Status s = add->Run(); !s.ok()) return IndexReadFailure(state, s.error());
      }
      return Ok();
    }();
    if (own) {
      // The rollback comes before the release, so that a fill that failed partway leaves the table
      // as it was. A failed release is reported only when the fill succeeded; otherwise the fill's
      // own error is returned.
      if (!filled.ok()) IgnoreCleanupResult(state.db.Execute("ROLLBACK TO catalog_order"));
      if (Status s = state.db.Execute("RELEASE catalog_order"); !s.ok() && filled.ok())
        return IndexReadFailure(state, s.error());
    }
    QB_TRY(std::move(filled));
  }
  // The states are read under one read transaction, one state per catalog disk, in catalog order.
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(state));
  QB_TRY_ASSIGN(OrderStates found, ReadOrderStates(state, catalogDisks.size()));
  return IndexView(state_.get(), generation, std::move(found.states));
}

// Only a name or fingerprint that does not read as the checks of RowReader expect counts as
// damage; an empty table gives an empty list.
Result<std::vector<CatalogDisk>> CollectionIndex::StoredDisks() {
  if (!isOpen()) return Fail(kIndexFailed, "No index is open.");
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(*state_, kStoredDisks));
  std::vector<CatalogDisk> disks;
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(*state_, row.error());
    if (!*row) return disks;
    RowReader read(*use);
    CatalogDisk disk;
    read.Text(0, kLongestDiskName, "a disk name", disk.name);
    // The fingerprint is stored as a signed 64-bit integer, so the whole signed range is accepted
    // and cast back: -1 reads as 2^64 - 1.
    disk.fingerprint.value = static_cast<std::uint64_t>(
        read.Int(1, std::numeric_limits<std::int64_t>::min(),
                 std::numeric_limits<std::int64_t>::max(), "a fingerprint"));
    if (!read.problem().empty()) return IndexDamaged(*state_, read.problem());
    disks.push_back(std::move(disk));
  }
}

// The view has ended when it has no state, when the connection is closed, or when a later View has
// changed the generation.
Status IndexView::CheckUsable() const {
  if (state_ == nullptr || !state_->db.isOpen() || state_->viewGeneration != generation_)
    return Fail(kIndexFailed, "The index view has ended.");
  return Ok();
}

// The states are read again under this read, not taken from those View found. A disk that is
// absent now, or whose rows ReadStoredDisk does not give, stays a default DiskRows. Only the disk
// rows are read, no entries.
Result<std::vector<DiskRows>> IndexView::ReadDisks() {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(OrderStates found, ReadOrderStates(*state_, states_.size()));
  std::vector<DiskRows> disks(states_.size());
  for (std::size_t k = 0; k < disks.size(); ++k) {
    if (found.states[k] == DiskState::kAbsent) continue;
    QB_TRY_ASSIGN(std::optional<StoredRows> rows,
                  ReadStoredDisk(*state_, found.ids[k], false, false));
    if (!rows) continue;
    disks[k].state = found.states[k];
    disks[k].disk = std::move(rows->disk);
  }
  return disks;
}

// An order beyond the catalog gives an empty DiskRows, not an error. The third argument of
// ReadStoredDisk is true only for a disk whose state is kCurrent.
Result<DiskRows> IndexView::ReadDisk(std::size_t order, bool withRuns) {
  QB_TRY(CheckUsable());
  DiskRows disk;
  if (order >= states_.size()) return disk;
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  QB_TRY_ASSIGN(OrderStates found, ReadOrderStates(*state_, states_.size()));
  if (found.states[order] == DiskState::kAbsent) return disk;
  const bool current = found.states[order] == DiskState::kCurrent;
  QB_TRY_ASSIGN(std::optional<StoredRows> rows,
                ReadStoredDisk(*state_, found.ids[order], current, withRuns));
  if (!rows) return disk;
  disk.state = found.states[order];
  disk.disk = std::move(rows->disk);
  disk.entries = std::move(rows->entries);
  return disk;
}

// ---- the scan of all entries ------------------------------------------------

namespace {

// The rows of a scan, checked to be each current disk's whole list in
// order: columns 0 to 2 of every row are the disk's order, its entry count
// and the entry's position.
class ListRows {
 public:
  // Steps to the next row; false at the end.
  Result<bool> Step(IndexState& state, SqlStatement& rows, std::size_t& order,
                    std::size_t& position) {
    // Once the end is reached, the statement is not stepped again.
    if (done_) return false;
    const auto broken = [&] { return IndexDamaged(state, "a disk's entries are not its list"); };
    Result<bool> row = rows.Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) {
      done_ = true;
      // The last disk must have given all entry_count rows, or its list is cut short. An order_
      // still at -1 means no row came at all, which is no damage.
      if (order_ >= 0 && seen_ != expectedCount_) return broken();
      return false;
    }
    const std::int64_t ord = rows.Int(0);
    // A new order starts a new disk. Orders must rise, and the previous disk must be complete.
    // Example: disk 0 has an entry_count of 3 and gives positions 0 and 1, then disk 1 begins:
    // seen_ is 2, not 3, so the file is damaged.
    if (ord != order_) {
      if (ord < order_ || (order_ >= 0 && seen_ != expectedCount_)) return broken();
      order_ = ord;
      expectedCount_ = rows.Int(1);
      seen_ = 0;
    }
    RowReader read(rows);
    // The position must be exactly seen_ and below the count. Positions 0, 1 and 2 for a count of
    // 3 pass; a gap, a repeat or a fourth row is damage.
    if (read.Int(2, seen_, seen_, "an entry's position") != seen_ || seen_ >= expectedCount_)
      return broken();
    order = static_cast<std::size_t>(ord);
    position = static_cast<std::size_t>(seen_);
    ++seen_;
    return true;
  }

 private:
  // The disk being read and the entries it has given so far.
  std::int64_t order_ = -1;
  std::int64_t expectedCount_ = 0;
  std::int64_t seen_ = 0;
  bool done_ = false;
};

}  // namespace

struct EntryScan::Impl {
  IndexState* state = nullptr;
  // Declared before the statements, so that they end before it does.
  ReadScope transaction;
  SqlStatement entries;
  SqlStatement runs;
  bool runPending = false;  // runs holds a row not yet given to an entry
  // The runs statement has reached its end and is not stepped again.
  bool runsDone = false;
  ListRows rows;

  explicit Impl(ReadScope scope) : transaction(std::move(scope)) {}
  Status TakeRuns(std::int64_t ord, std::int64_t position, std::vector<ByteRun>& out);
};

EntryScan::EntryScan(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EntryScan::EntryScan(EntryScan&& other) noexcept = default;
EntryScan::~EntryScan() = default;

// Gathers into out the runs of the entry at (ord, position), reading one row ahead. Example: with
// runs at positions (0,0), (0,0) and (0,2), the entry (0,0) takes the first two, and the row for
// (0,2) stays pending. The entry (0,1) then gets none, and (0,2) gets that row later.
Status EntryScan::Impl::TakeRuns(std::int64_t ord, std::int64_t position,
                                 std::vector<ByteRun>& out) {
  out.clear();
  for (;;) {
    if (!runPending) {
      if (runsDone) return Ok();
      Result<bool> row = runs.Step();
      if (!row.ok()) return IndexReadFailure(*state, row.error());
      if (!*row) {
        runsDone = true;
        return Ok();
      }
      runPending = true;
    }
    const std::int64_t runOrd = runs.Int(0);
    const std::int64_t runPosition = runs.Int(1);
    // Runs of entries that are not there (past a list's end) are passed over.
    if (runOrd < ord || (runOrd == ord && runPosition < position)) {
      runPending = false;
      continue;
    }
    // A run of a later entry is left pending for the next call.
    if (runOrd != ord || runPosition != position) return Ok();
    RowReader read(runs);
    ByteRun run;
    // Offsets run from 0 to kLargestSize, and a length must be at least 1. A row outside these
    // ranges is damage.
    run.fileOffset = read.Int(2, 0, kLargestSize, "a byte run");
    run.imageOffset = read.Int(3, 0, kLargestSize, "a byte run");
    run.length = read.Int(4, 1, kLargestSize, "a byte run");
    if (!read.problem().empty()) return IndexDamaged(*state, read.problem());
    out.push_back(run);
    runPending = false;
  }
}

// ListRows checks the order and position and fills them in; the entry's own columns start at
// column 3, and its runs follow.
Result<bool> EntryScan::Next(ScannedEntry& entry) {
  Impl& scan = *impl_;
  QB_TRY_ASSIGN(const bool row,
                scan.rows.Step(*scan.state, scan.entries, entry.order, entry.position));
  if (!row) return false;
  RowReader read(scan.entries);
  read.Entry(3, entry.entry);
  if (!read.problem().empty()) return IndexDamaged(*scan.state, read.problem());
  QB_TRY(scan.TakeRuns(static_cast<std::int64_t>(entry.order),
                       static_cast<std::int64_t>(entry.position), entry.entry.runs));
  return true;
}

// A listing scan reads no runs, so one statement and ListRows are all it needs.
struct ListingScan::Impl {
  IndexState* state = nullptr;
  ReadScope transaction;  // before the statement, so that it ends first
  SqlStatement entries;
  ListRows rows;

  explicit Impl(ReadScope scope) : transaction(std::move(scope)) {}
};

ListingScan::ListingScan(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ListingScan::ListingScan(ListingScan&& other) noexcept = default;
ListingScan::~ListingScan() = default;

Result<bool> ListingScan::Next(ListedEntry& entry) {
  Impl& scan = *impl_;
  QB_TRY_ASSIGN(const bool row,
                scan.rows.Step(*scan.state, scan.entries, entry.order, entry.position));
  if (!row) return false;
  RowReader read(scan.entries);
  read.Listed(3, entry);
  if (!read.problem().empty()) return IndexDamaged(*scan.state, read.problem());
  return true;
}

// The read transaction begins before the statement is prepared and is moved into Impl, so it lasts
// as long as the scan does. The statement is prepared afresh, not kept, so the scan owns it for
// its whole life.
Result<ListingScan> IndexView::ScanListing() {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  auto impl = std::make_unique<ListingScan::Impl>(std::move(read));
  impl->state = state_;
  Result<SqlStatement> entries = state_->db.Prepare(kScanListing);
  if (!entries.ok()) return IndexReadFailure(*state_, entries.error());
  impl->entries = std::move(entries).value();
  return ListingScan(std::move(impl));
}

// Both statements are prepared under the one read transaction, so the entries and the runs see the
// same state of the file.
Result<EntryScan> IndexView::ScanEntries() {
  QB_TRY(CheckUsable());
  QB_TRY_ASSIGN(ReadScope read, ReadScope::Begin(*state_));
  auto impl = std::make_unique<EntryScan::Impl>(std::move(read));
  impl->state = state_;
  Result<SqlStatement> entries = state_->db.Prepare(kScanEntries);
  if (!entries.ok()) return IndexReadFailure(*state_, entries.error());
  impl->entries = std::move(entries).value();
  Result<SqlStatement> runs = state_->db.Prepare(kScanRuns);
  if (!runs.ok()) return IndexReadFailure(*state_, runs.error());
  impl->runs = std::move(runs).value();
  return EntryScan(std::move(impl));
}

}  // namespace qb
