// Rebuilding a catalog file: a new file that holds the disks of an open
// catalog, first in their table order, each with its file list directly
// followed by the comments of its entries, then the empty slots. Dead space
// (replaced and deleted lists, unreferenced and shortened comments, entries
// of interrupted readings) is left behind, and both counters start at 0.
//
// The new file is written under the scratch name, flushed, and only then
// renamed to its real name, so a crash or a full disk at any moment leaves
// the old catalog or the new one whole, never neither. The scratch file's
// lock is held from its creation until it has its real name, so two
// programs rebuilding in one home never write it at the same time. A
// catalog whose name in the home is a link to a file elsewhere is rebuilt
// beside that file, which the new one replaces: the link stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"

namespace qb {

enum class RebuildFailure {
  kNone,
  kRefused,  // the catalog may not be changed now (in use, replaced, read only); detail says why
  kCreate,   // the new file could not be created; detail is the creation's result
  kBuild,    // writing the new file or putting it in place failed; nothing changed
  kLoad,     // the old catalog could not be read, or the new one not loaded
};

struct RebuildResult {
  RebuildFailure failure = RebuildFailure::kNone;
  CatalogResult detail;
  bool ok() const { return failure == RebuildFailure::kNone; }
};

// Called once the new, still empty file has been created, before the long
// part of the work (to tell the user to stand by).
using RebuildStarted = std::function<void()>;

// Writes the home's scratch catalog as a rebuilt copy of source with slots
// slots, flushed to the disk, and leaves it loaded in built, holding its
// lock, for the caller to put in place while no other program can take it.
// source is only read; on failure the scratch file is removed and built is
// closed.
RebuildResult WriteRebuiltCatalog(Catalog& source, Catalog& built, int slots,
                                  const RebuildStarted& started = {});

// Compress (same capacity) and Expand (a larger one): rebuilds the open
// catalog with slots slots, puts the new file in place of the old one under
// the same name and loads it. On any failure before the new file is in place
// the catalog stays loaded and unchanged. Should the new file then fail to
// load, the catalog is closed rather than left writing to the replaced file.
RebuildResult RebuildCatalog(Catalog& catalog, int slots, const RebuildStarted& started = {});

// Converts home/source, a catalog of the older 17-byte slots, into a new
// catalog home/target of the same capacity (every disk's free space
// unknown). The source is never written; a target that exists in any case
// of its letters is refused (kCreate with kExists) and never replaced, and
// so is a target that no catalog may be named (kCreate with kInvalidArgument).
RebuildResult ConvertCatalog(const std::string& home, const std::string& source,
                             const std::string& target, const RebuildStarted& started = {});

// The name a converted catalog gets: the source name with its last character
// replaced by "7" (X.QXK gives X.QX7).
std::string ConvertedName(std::string_view source);

}  // namespace qb
