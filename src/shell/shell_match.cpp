// match: which entry of the DAT files given each catalogued diskette is, or
// which of their games no diskette is.
#include <string>
#include <vector>

#include "collection/dat_match.h"
#include "shell/collection_listing.h"
#include "shell/shell_commands.h"

namespace qb {

int ShellMatch(ShellSession& shell, const ShellOptions& options) {
  if (options.operands.empty()) {
    ShellProblem("match", "no DAT file given");
    return kShellError;
  }
  // Every DAT is read (and a hostile one refused) before the index is.
  Result<std::vector<DatFile>> read = ReadDatFiles(options.operands);
  if (!read.ok()) {
    ShellProblem("match", read.error().message);
    return kShellError;
  }
  const std::vector<DatFile>& dats = *read;
  std::optional<ShellIndexView> seen = OpenListedIndex(shell, "match");
  if (!seen) return kShellError;
  Result<MatchReport> report = MatchDats(*seen->view, dats);
  if (!report.ok()) {
    TellReadFailure(shell, "match", report.error());
    return kShellError;
  }
  const bool missing = options.Has("--missing");
  return WriteListing(shell, "match", [&](ChunkSink sink) {
    return missing ? WriteMissingLines(*report, dats, std::move(sink))
                   : WriteMatchLines(*report, seen->keys, dats, std::move(sink));
  });
}

}  // namespace qb
