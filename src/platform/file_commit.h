// Putting a finished file in place so that a crash or a full disk at any
// moment leaves either the old file or the new one, whole: the new file is
// flushed to the disk first and then renamed in one step; the folder is
// flushed after the rename so that the new name survives a crash too.
#pragma once

#include <string>

namespace qb {

// Flushes the file at path to the disk. 0 or an errno value.
[[nodiscard]] int FlushFile(const std::string& path);

// Renames from over to (both in the same folder), replacing any file of that
// name in one step. 0 or an errno value; on failure both files are as they were.
[[nodiscard]] int ReplaceWithFile(const std::string& from, const std::string& to);

// Renames from to the name to, which must not exist: EEXIST when it does, and
// then nothing is changed. 0 or an errno value.
[[nodiscard]] int MoveToNewName(const std::string& from, const std::string& to);

}  // namespace qb
