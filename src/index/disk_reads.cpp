#include "index/disk_reads.h"

#include "index/index_rows.h"

namespace qb {

namespace {

constexpr char kDiskById[] = "SELECT " QB_INDEX_DISK_COLUMNS " FROM main.disks WHERE id = ?1";
constexpr char kDiskIdByName[] = "SELECT id FROM main.disks WHERE name = ?1";
constexpr char kBadSectorsOf[] =
    "SELECT offset, cylinder, head, sector FROM main.bad_sectors WHERE disk = ?1 "
    "ORDER BY offset, cylinder, head, sector";
constexpr char kEntriesOf[] = "SELECT position, " QB_INDEX_ENTRY_COLUMNS
                              " FROM main.entries WHERE disk = ?1 ORDER BY position";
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

Status ReadBadSectors(IndexState& state, std::int64_t id, std::vector<BadSector>& out) {
  out.clear();
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kBadSectorsOf));
  use->BindInt(1, id);
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return Ok();
    RowReader read(*use);
    BadSector bad;
    bad.offset = read.Int(0, 0, kLargestSize, "a bad sector");
    bad.cylinder = static_cast<int>(read.Int(1, 0, 65535, "a bad sector"));
    bad.head = static_cast<int>(read.Int(2, 0, 255, "a bad sector"));
    bad.sector = static_cast<int>(read.Int(3, 0, 65535, "a bad sector"));
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    if (out.size() >= kMostBadSectors) return IndexDamaged(state, "too many bad sectors");
    out.push_back(bad);
  }
}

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
    if (expected >= count || read.Int(0, expected, expected, "an entry's position") != expected)
      return IndexDamaged(state, "a disk's entries are not its list");
    IndexedEntry entry;
    read.Entry(1, entry);
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    out.push_back(std::move(entry));
  }
  if (static_cast<std::int64_t>(out.size()) != count)
    return IndexDamaged(state, "a disk's entries are not its list");
  return Ok();
}

Status ReadRuns(IndexState& state, std::int64_t id, std::vector<IndexedEntry>& entries) {
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kRunsOf));
  use->BindInt(1, id);
  for (;;) {
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return Ok();
    RowReader read(*use);
    const std::int64_t position =
        read.Int(0, 0, static_cast<std::int64_t>(entries.size()) - 1, "a byte run's entry");
    ByteRun run;
    run.fileOffset = read.Int(1, 0, kLargestSize, "a byte run");
    run.imageOffset = read.Int(2, 0, kLargestSize, "a byte run");
    run.length = read.Int(3, 1, kLargestSize, "a byte run");
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
    entries[static_cast<std::size_t>(position)].runs.push_back(run);
  }
}

}  // namespace

Result<std::optional<StoredRows>> ReadStoredDisk(IndexState& state, std::int64_t id,
                                                 bool withEntries, bool withRuns) {
  StoredRows rows;
  rows.id = id;
  {
    QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kDiskById));
    use->BindInt(1, id);
    Result<bool> row = use->Step();
    if (!row.ok()) return IndexReadFailure(state, row.error());
    if (!*row) return std::optional<StoredRows>();
    RowReader read(*use);
    read.Disk(0, rows.disk, rows.entryCount);
    if (!read.problem().empty()) return IndexDamaged(state, read.problem());
  }
  QB_TRY(ReadBadSectors(state, id, rows.disk.badSectors));
  if (withEntries) {
    QB_TRY(ReadEntries(state, id, rows.entryCount, rows.entries));
    if (withRuns) QB_TRY(ReadRuns(state, id, rows.entries));
  }
  return std::optional<StoredRows>(std::move(rows));
}

Result<std::optional<std::int64_t>> StoredDiskId(IndexState& state, std::string_view name) {
  QB_TRY_ASSIGN(StatementUse use, KeptStatement(state, kDiskIdByName));
  use->BindText(1, name);
  Result<bool> row = use->Step();
  if (!row.ok()) return IndexReadFailure(state, row.error());
  if (!*row) return std::optional<std::int64_t>();
  if (!use->IsInt(0)) return IndexDamaged(state, "a disk's row is not valid");
  return std::optional<std::int64_t>(use->Int(0));
}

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
    if (ord < 0 || static_cast<std::size_t>(ord) >= count) continue;
    if (use->IsNull(1)) continue;
    if (!use->IsInt(1)) return IndexDamaged(state, "a disk's row is not valid");
    const auto k = static_cast<std::size_t>(ord);
    found.ids[k] = use->Int(1);
    found.states[k] = use->Int(2) == 1 ? DiskState::kCurrent : DiskState::kStale;
  }
}

}  // namespace qb
