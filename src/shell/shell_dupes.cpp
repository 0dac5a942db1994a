// dupes: the files that are on more than one diskette, by size and SHA-1,
// or the diskettes whose every file is elsewhere too.
#include <string>

#include "collection/dupe_lines.h"
#include "collection/hex_text.h"
#include "shell/collection_listing.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// No file on a diskette comes near this.
constexpr std::int64_t kLargestMinSize = std::int64_t{1} << 48;

}  // namespace

int ShellDupes(ShellSession& shell, const ShellOptions& options) {
  if (!options.operands.empty()) {
    ShellProblem("dupes", "unexpected argument '" + options.operands[0] + "'");
    return kShellError;
  }
  std::int64_t minSize = 0;
  if (options.Has("--min-size")) {
    const std::optional<std::int64_t> given =
        ParseDecimal(options.Value("--min-size"), kLargestMinSize);
    if (!given) {
      ShellProblem("dupes",
                   "--min-size wants a number of bytes, not '" + options.Value("--min-size") + "'");
      return kShellError;
    }
    minSize = *given;
  }
  if (options.Has("--disks") && options.Has("--min-size")) {
    ShellProblem("dupes", "--min-size does not go with --disks");
    return kShellError;
  }
  std::optional<ShellIndexView> seen = OpenListedIndex(shell, "dupes");
  if (!seen) return kShellError;
  const bool disks = options.Has("--disks");
  return WriteListing(shell, "dupes", [&](ChunkSink sink) {
    return disks ? WriteRedundantDiskLines(*seen->view, seen->keys, std::move(sink))
                 : WriteDupeLines(*seen->view, seen->keys, minSize, std::move(sink));
  });
}

}  // namespace qb
