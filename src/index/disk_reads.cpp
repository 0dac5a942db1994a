/*
 * Reads one stored disk and its parts from the index's main tables through kept statements, and
 * checks every row with a RowReader: a range or format problem becomes IndexDamaged and a failed
 * step becomes IndexReadFailure. ReadStoredDisk reads the disk row and its bad sectors, then, if
 * asked, the entries in position order, then the byte runs, each attached to its entry by
 * position. StoredDiskIs walks the entry and run statements side by side and compares each stored
 * entry with the caller's, without building the stored list. StoredDiskId looks a disk up by name.
 * ReadOrderStates joins temp.catalog_order so each catalog place gets its stored id and a current
 * or stale state.
 */
#include "index/disk_reads.h"

#include "index/index_rows.h"

namespace qb {

namespace {

// The columns begin at 0 in the order RowReader::Disk reads them.
constexpr char kDiskById[] = "SELECT " QB_INDEX_DISK_COLUMNS " FROM main.disks WHERE id = ?1";
constexpr char kDiskIdByName[] = "SELECT id FROM main.disks WHERE name = ?1";
// A fixed order makes each read of one disk give the same bad-sector list, so two reads of an
// unchanged disk compare equal.
constexpr char kBadSectorsOf[] =
    "SELECT offset, cylinder, head, sector FROM main.bad_sectors WHERE disk = ?1 "
    "ORDER BY offset, cylinder, head, sector";
// Position order lets the readers demand positions 0, 1, 2, ... with no gap or repeat.
constexpr char kEntriesOf[] = "SELECT position, " QB_INDEX_ENTRY_COLUMNS
                              " FROM main.entries WHERE disk = ?1 ORDER BY position";
// Ordered by position, the runs of one entry come together and in file-offset order; StoredDiskIs
// gathers them by looking one run ahead and relies on this.
constexpr char kRunsOf[] =
    "SELECT position, file_offset, image_offset, length FROM main.byte_runs WHERE disk = ?1 "
    "ORDER BY position, file_offset";

// Each catalog disk with its stored disk, if any, and whether the stored
// rows are current.
constexpr char kStates[] =
    "SELECT o.ord, d.id, d.fingerprint = o.fingerprint FROM temp.catalog_order o "
    "LEFT JOIN main.disks d ON d.name = o.name ORDER BY o.ord";
// More bad sectors than a diskette has sectors is no reading's.
constexpr std::size_t kMostBadSectors = 1 << 20;

// Steps until the statement is done, and range-checks each row: offset 0..kLargestSize, cylinder
// and sector 0..65535, head 0..255. The cap of kMostBadSectors (1 << 20) turns an endless list
// into damage before out grows without bound.
Status ReadBadSectors(IndexState& state, std::int64_t id, std::vector<BadSector>& out) {
  // Cleared first, so a reused vector holds only this disk's rows; after an error it holds the
  // rows read before it.
  out.clear();
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kBadSectorsOf));
  use->BindInt(1, id);
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return Ok();
    RowReader read(*use);
    BadSector bad;
    // The reader records a problem instead of returning, so all four columns are read and then
    // checked once.
    bad.offset = read.Int(0, 0, kLargestSize, "a bad sector");
    bad.cylinder = static_cast<int>(read.Int(1, 0, 65535, "a bad sector"));
    bad.head = static_cast<int>(read.Int(2, 0, 255, "a bad sector"));
    bad.sector = static_cast<int>(read.Int(3, 0, 65535, "a bad sector"));
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    // Checked before the push, so at most kMostBadSectors are kept, and one more row is reported
    // as damage.
    if (out.size() >= kMostBadSectors) return IndexDamaged(state, "too many bad sectors");
    out.push_back(bad);
  }
}

// The rows must be exactly positions 0..count-1. With count 3 and stored positions 0, 1, 3, the
// third row is read against the range 2..2 and fails. A fourth row fails the expected >= count
// test, and only two rows fail the size check after the loop.
Status ReadEntries(IndexState& state, std::int64_t id, std::int64_t count,
                   std::vector<IndexedEntry>& out) {
  out.clear();
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kEntriesOf));
  use->BindInt(1, id);
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) break;
    RowReader read(*use);
    const auto expected = static_cast<std::int64_t>(out.size());
    // When expected >= count the short circuit skips the column read. A range of
    // expected..expected both checks the column and, with the != test, rejects any other value.
    if (expected >= count || read.Int(0, expected, expected, "an entry's position") != expected)
      return IndexDamaged(state, "a disk's entries are not its list");
    IndexedEntry entry;
    // The entry's own columns start at 1, after the position.
    read.Entry(1, entry);
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    out.push_back(std::move(entry));
  }
  if (static_cast<std::int64_t>(out.size()) != count)
    return IndexDamaged(state, "a disk's entries are not its list");
  return Ok();
}

// One row of kRunsOf, checked: the run and the position of its entry
// (below entryCount).
Status ReadRun(IndexState& state, const SqlStatement& row, std::size_t entryCount,
               std::int64_t& position, ByteRun& run) {
  RowReader read(row);
  // The position must name an entry already read: 0..entryCount-1. A run's length must be at least
  // 1, while both offsets may be 0.
  position = read.Int(0, 0, static_cast<std::int64_t>(entryCount) - 1, "a byte run's entry");
  run.fileOffset = read.Int(1, 0, kLargestSize, "a byte run");
  run.imageOffset = read.Int(2, 0, kLargestSize, "a byte run");
  run.length = read.Int(3, 1, kLargestSize, "a byte run");
  if (!read.problem().empty()) return IndexDamaged(state, read.problem());
  return Ok();
}

Status ReadRuns(IndexState& state, std::int64_t id, std::vector<IndexedEntry>& entries) {
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kRunsOf));
  use->BindInt(1, id);
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return Ok();
    std::int64_t position = 0;
    ByteRun run;
    QB_TRY(ReadRun(state, *use, entries.size(), position, run));
    // The index is in bounds, since ReadRun refused any position outside 0..entries.size()-1.
    entries[static_cast<std::size_t>(position)].runs.push_back(run);
  }
}

// The disk's own row into rows (its record and entry count); false when
// there is none.
Result<bool> ReadDiskRecord(IndexState& state, std::int64_t id, StoredRows& rows) {
  // Reads the record and entry count with Disk, and reads the bad sectors only after that row is
  // found and valid.
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kDiskById));
  use->BindInt(1, id);
  Result<bool> row = use->Step();
  if (!row.ok()) return IndexReadFailure(state, row.error());
  if (!*row) return false;
  RowReader read(*use);
  read.Disk(0, rows.disk, rows.entryCount);
  if (!read.problem().empty()) return IndexDamaged(state, read.problem());
  QB_TRY(ReadBadSectors(state, id, rows.disk.badSectors));
  return true;
}

}  // namespace

// Runs are read only with entries, because each run is attached by position into rows.entries;
// withRuns alone reads no runs. A disk row that is missing gives nullopt, not an error.
Result<std::optional<StoredRows>> ReadStoredDisk(IndexState& state, std::int64_t id,
                                                 bool withEntries, bool withRuns) {
  StoredRows rows;
  rows.id = id;
  // A missing row is not an error here; damage in a row is.
  QB_TRY_ASSIGN(const bool found, ReadDiskRecord(state, id, rows));
  if (!found) return std::optional<StoredRows>();
  if (withEntries) {
    QB_TRY(ReadEntries(state, id, rows.entryCount, rows.entries));
    if (withRuns) QB_TRY(ReadRuns(state, id, rows.entries));
  }
  return std::optional<StoredRows>(std::move(rows));
}

// The checks run cheapest first: the disk record and bad sectors, then the entry count, then each
// entry with its runs. Returns false on the first difference; only a damaged or unreadable index
// gives an error.
Result<bool> StoredDiskIs(IndexState& state, std::int64_t id, const IndexedDisk& disk,
                          const std::vector<IndexedEntry>& entries) {
  StoredRows rows;
  QB_TRY_ASSIGN(const bool found, ReadDiskRecord(state, id, rows));
  if (!found || rows.disk != disk) return false;
  if (rows.entryCount != static_cast<std::int64_t>(entries.size())) return false;
  // Each entry is read into one record, its runs beside it from the second
  // statement, and compared; no list of them is made.
  QB_TRY_ASSIGN(StatementUse entryRows, KeptStatement(state, kEntriesOf));
  QB_TRY_ASSIGN(StatementUse runRows, KeptStatement(state, kRunsOf));
  entryRows->BindInt(1, id);
  runRows->BindInt(1, id);
  // The run statement is read one row ahead, so this always holds the next unmatched run's
  // position.
  std::int64_t runPosition = -1;  // of the run read ahead; -1 past the last
  ByteRun run;
  // Resets runPosition to -1 before it decodes, so -1 stays when the statement is done.
  const auto nextRun = [&]() -> Status {
    Result<bool> row = runRows->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    runPosition = -1;
    if (*row) QB_TRY(ReadRun(state, *runRows, entries.size(), runPosition, run));
    return Ok();
  };
  // Primes the look-ahead before the first entry.
  QB_TRY(nextRun());
  IndexedEntry stored;
  for (std::size_t k = 0;; ++k) {
    Result<bool> row = entryRows->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) {
      if (k != entries.size()) return IndexDamaged(state, "a disk's entries are not its list");
      // Every entry matched and no run left over: the stored disk is the caller's.
      return runPosition < 0;
    }
    RowReader read(*entryRows);
    const auto expected = static_cast<std::int64_t>(k);
    // The same position rule as ReadEntries. Since the entry count already equalled
    // entries.size(), an extra row here is damage.
    if (k >= entries.size() || read.Int(0, expected, expected, "an entry's position") != expected)
      return IndexDamaged(state, "a disk's entries are not its list");
    read.Entry(1, stored);
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    // stored is reused from row to row, so the previous entry's runs are dropped before this
    // entry's are gathered.
    stored.runs.clear();
    // Takes every run at this position. Because runs are ordered by position, they are contiguous.
    while (runPosition == expected) {
      stored.runs.push_back(run);
      QB_TRY(nextRun());
    }
    // A run left behind the current entry matches no entry in order, so the stored disk is
    // reported different.
    if (runPosition >= 0 && runPosition < expected) return false;
    if (stored != entries[k]) return false;
  }
}

// Only the first row is read. An id that is not an integer is damage, while a name with no row
// gives nullopt.
Result<std::optional<std::int64_t>> StoredDiskId(IndexState& state, std::string_view name) {
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kDiskIdByName));
  use->BindText(1, name);
  Result<bool> row = use->Step();
  if (!row.ok()) return IndexReadFailure(state, row.error());
  if (!*row) return std::optional<std::int64_t>();
  if (!use->IsInt(0)) return IndexDamaged(state, "a disk's row is not valid");
  return std::optional<std::int64_t>(use->Int(0));
}

// Every place starts kAbsent with id 0. Rows with ord outside 0..count-1 are skipped, and so are
// rows with a NULL id, where the LEFT JOIN found no stored disk of that name. Otherwise column 2
// equal to 1, meaning equal fingerprints, gives kCurrent, and any other value gives kStale. For
// example, with count 3 and a matching disk only at place 1, the states are {kAbsent, kCurrent,
// kAbsent}.
Result<OrderStates> ReadOrderStates(IndexState& state, std::size_t count) {
  OrderStates found;
  found.states.assign(count, DiskState::kAbsent);
  found.ids.assign(count, 0);
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kStates));
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return found;
    const std::int64_t ord = use->Int(0);
    // An out-of-range place is ignored rather than reported as damage.
    if (ord < 0 || static_cast<std::size_t>(ord) >= count) continue;
    if (use->IsNull(1)) continue;
    if (!use->IsInt(1)) return IndexDamaged(state, "a disk's row is not valid");
    const auto k = static_cast<std::size_t>(ord);
    found.ids[k] = use->Int(1);
    found.states[k] = use->Int(2) == 1 ? DiskState::kCurrent : DiskState::kStale;
  }
}

}  // namespace qb
