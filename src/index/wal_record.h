// Which WAL beside the index is its own. SQLite replays any NAME.QXI-wal it
// finds when it is the first to open the file, and a WAL names no database:
// another index's WAL copied beside this one would be written into it. So
// before each commit the program records the header of the WAL the commit
// goes into (its salts are new, partly random, at every restart of the WAL)
// in NAME.QXI-walid, together with the index file it belongs to; a WAL left
// beside the index is replayed only when its header is the one recorded
// (journal_check.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/sql_connection.h"
#include "platform/result.h"

namespace qb {

inline constexpr std::string_view kWalRecordSuffix = "-walid";

// The header of the WAL last recorded for the index file at indexPath with
// this inode; none when there is no record, it is not one, or it is another
// file's (an index restored from a copy, a record copied from elsewhere).
std::optional<WalHeader> ReadWalRecord(const std::string& indexPath, std::uint64_t inode);

// Records header as the WAL of the index file with this inode, on the disk
// before it returns. Written in place: a record cut by a crash matches no
// WAL, and a WAL it cannot vouch for is only set aside, never lost. A
// failure's code is SQLite's SQLITE_IOERR.
Status WriteWalRecord(const std::string& indexPath, std::uint64_t inode, const WalHeader& header);

}  // namespace qb
