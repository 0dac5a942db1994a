// Reading one stored disk whole: its record, bad sectors, entries and their
// byte runs, each row checked, the entries checked to be exactly its list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "index/collection_index.h"
#include "index/index_state.h"

namespace qb {

struct StoredRows {
  std::int64_t id = 0;
  std::int64_t entryCount = 0;
  IndexedDisk disk;
  std::vector<IndexedEntry> entries;  // when asked for
};

// The disk of that id, inside the caller's read; nullopt when none is.
Result<std::optional<StoredRows>> ReadStoredDisk(IndexState& state, std::int64_t id,
                                                 bool withEntries, bool withRuns);
// Whether the disk of that id is stored as exactly disk and entries, with
// their runs and bad sectors, read as ReadStoredDisk reads them.
Result<bool> StoredDiskIs(IndexState& state, std::int64_t id, const IndexedDisk& disk,
                          const std::vector<IndexedEntry>& entries);
// The id of the disk of that name; nullopt when none is.
Result<std::optional<std::int64_t>> StoredDiskId(IndexState& state, std::string_view name);

// Each of the count catalog disks of temp.catalog_order as the current
// read finds it, with the id of its stored disk (0 when absent).
struct OrderStates {
  std::vector<DiskState> states;
  std::vector<std::int64_t> ids;
};
Result<OrderStates> ReadOrderStates(IndexState& state, std::size_t count);

}  // namespace qb
