// The tables of the collection index, how an empty file gets them, how a
// file is checked to hold exactly them, and how a file of an older version
// is brought up to this one. The README's "Collection index" section
// documents every column for people who query the file with sqlite3.
//
// A new version is one more list of objects (kSchemaV2 beside kSchemaV1,
// the old one kept to check old files with) and one function in the
// migration table that turns a checked file of the version before into it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "index/sql_connection.h"
#include "platform/result.h"

namespace qb {

inline constexpr int kIndexSchemaVersion = 2;
// PRAGMA application_id of every index: "QBIX".
inline constexpr std::int64_t kIndexApplicationId = 0x51424958;

// One row of sqlite_schema as the index makes it.
struct SchemaObject {
  std::string_view type;  // "table" or "index"
  std::string_view name;
  std::string_view table;  // tbl_name
  std::string_view sql;    // empty for SQLite's own index of a UNIQUE column
};

// The objects of the given version of the schema; empty for an unknown one.
std::span<const SchemaObject> SchemaObjects(int version);

// Makes the tables of the current version in an empty database and stamps
// it (application_id, user_version). Inside the caller's transaction.
Status CreateIndexSchema(SqlConnection& db);

// Empty when the main database holds exactly the objects of the given
// version, no more and no fewer, each as it was made; else what differs.
Result<std::string> SchemaDifference(SqlConnection& db, int version);

// Turns a database of schema fromVersion (checked) into the current
// version, step by step, and stamps it. Inside the caller's transaction.
Status MigrateIndexSchema(SqlConnection& db, int fromVersion);

}  // namespace qb
