/*
 * Names, finds and sets aside the index file beside a catalog. lstat is used throughout, so a link
 * at the name is seen as itself, not followed. FindIndexFile reports the kind together with device
 * and inode, so a caller can tell whether the file is still the same one. KeepIndexAside looks for
 * the first free ".Dnn" name, moves the index there without replacing anything, and then moves
 * each side file along or removes it.
 */
#include "index/index_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/cleanup.h"
#include "platform/file.h"
#include "platform/file_commit.h"

namespace qb {

namespace {

constexpr std::size_t kLongestBaseName = 8;

bool Exists(const std::string& path) {
  struct stat st {};
  // Any lstat failure other than ENOENT counts as taken, so a name that cannot be checked is never
  // chosen.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

std::string LastPathPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string KeptIndexName(const std::string& path, int n) {
  // Pads to two digits: n 1 gives ".D01", n 12 gives ".D12".
  return path + (n < 10 ? ".D0" : ".D") + std::to_string(n);
}

bool KeptIndexNameTaken(const std::string& kept) {
  if (Exists(kept)) return true;
  for (const char* side : kIndexSideFiles) {
    if (Exists(kept + side)) return true;
  }
  return false;
}

Result<std::string> IndexFileName(std::string_view catalogName) {
  // The base is everything before the first dot: "NAME.QX7" gives "NAME", and a name with no dot
  // is kept whole.
  const std::string_view base = catalogName.substr(0, catalogName.find('.'));
  bool plain = !base.empty() && base.size() <= kLongestBaseName;
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 32, and 127, are refused; bytes from 128 up pass.
    plain = plain && byte >= 32 && byte != 127 && c != '/' && c != '\\';
  }
  if (!plain)
    return Fail(EINVAL, "No index for the database name " + std::string(catalogName) + ".");
  return std::string(base) + "." + std::string(kIndexExtension);
}

Result<IndexFileFound> FindIndexFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return IndexFileFound{};
    return Fail(errno, std::strerror(errno));
  }
  return IndexFileFound{S_ISREG(st.st_mode) ? IndexFileKind::kPlainFile : IndexFileKind::kOther,
                        static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

Result<std::string> KeepIndexAside(const std::string& path) {
  int error = EEXIST;
  for (int n = 1; n <= kKeptIndexNames; ++n) {
    const std::string kept = KeptIndexName(path, n);
    if (KeptIndexNameTaken(kept)) continue;
    error = MoveToNewName(path, kept);
    // EEXIST here means the name was taken after the check, so the next name is tried. Any other
    // error ends the loop and is returned.
    if (error == EEXIST) continue;
    if (error != 0) break;
    for (const char* side : kIndexSideFiles) {
      // A side file that cannot go along is removed: left at its name it
      // would be taken for the new index's.
      if (RenameNoReplace(path + side, kept + side) != 0) {
        IgnoreCleanupResult(RemoveFile(path + side));
      }
    }
    return LastPathPart(kept);
  }
  // error stays EEXIST when every name was skipped as taken.
  return Fail(error, error == EEXIST ? "every name up to .D99 is taken" : std::strerror(error));
}

}  // namespace qb
