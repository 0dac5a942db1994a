// The index's file in the home: its name beside the catalog's, and how a
// damaged one is kept aside for the user instead of being written over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace qb {

inline constexpr std::string_view kIndexExtension = "QXI";

// "NAME.QXI" for the catalog "NAME.QX7": the catalog's base name with the
// index's extension. Refused for a name that could lead outside the home
// (a slash, a backslash, a control character, nothing before the dot).
Result<std::string> IndexFileName(std::string_view catalogName);

// What the home holds at path: nothing, a plain file, or anything else (a
// link, a folder, a device, a fifo), which is never opened as an index;
// and which file it is, so that a file found damaged is the one set aside.
enum class IndexFileKind { kMissing, kPlainFile, kOther };
struct IndexFileFound {
  IndexFileKind kind = IndexFileKind::kMissing;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool SameFile(const IndexFileFound& other) const {
    return kind == other.kind && device == other.device && inode == other.inode;
  }
};
Result<IndexFileFound> FindIndexFile(const std::string& path);

// The journal files SQLite may keep beside a database: its WAL and the
// WAL's index in WAL mode, a rollback journal otherwise.
inline constexpr const char* kIndexSideFiles[] = {"-wal", "-shm", "-journal"};

// The n-th name for a file at path kept aside: path + ".D01" ... ".D99".
std::string KeptIndexName(const std::string& path, int n);
inline constexpr int kKeptIndexNames = 99;
// Whether a kept name is taken: by a file, or by a side file of one.
bool KeptIndexNameTaken(const std::string& kept);
// "NAME.QXI.D01" for ".../NAME.QXI.D01".
std::string LastPathPart(const std::string& path);

// Renames the file at path to path + ".D01", or the first of ".D02" ...
// ".D99" that takes the place of no file, together with its SQLite side
// files (kIndexSideFiles), so that a new index made at path shares nothing
// with it. Gives the kept name's last part ("NAME.QXI.D01"); an error with an
// errno code when no name was free or the rename failed.
Result<std::string> KeepIndexAside(const std::string& path);

}  // namespace qb
