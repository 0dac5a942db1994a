/*
 * Shared steps of the listing commands. OpenListedIndex opens the catalog and then its index view,
 * and reports either failure on standard error. WriteListing streams a writer's pieces to standard
 * output. It tells a failing writer apart from failing output, so that each is reported in its own
 * words.
 */
#include "shell/collection_listing.h"

#include <string>

#include "platform/output_file.h"

namespace qb {

std::optional<ShellIndexView> OpenListedIndex(ShellSession& shell, std::string_view command,
                                              AfterDamage after) {
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem(command, opened.error().message);
    return std::nullopt;
  }
  Result<ShellIndexView> seen = OpenShellIndexView(shell, command, std::nullopt, after);
  if (!seen.ok()) {
    ShellProblem(command, MessageLine(seen.error().message));
    return std::nullopt;
  }
  return std::move(seen).value();
}

int WriteListing(ShellSession& shell, std::string_view command,
                 const std::function<Status(ChunkSink)>& write) {
  Result<OutputFile> output = OutputFile::Open("");
  if (!output.ok()) {
    ShellProblem(command, OutputWriteProblem("", output.error().code));
    return kShellError;
  }
  bool wrote = false;
  std::optional<Error> writeFailed;
  const Status listed = write([&](std::string_view piece) -> Status {
    // Empty pieces are neither written nor counted as output.
    if (piece.empty()) return Ok();
    wrote = true;
    Status passed = output->Write(piece);
    if (!passed.ok()) writeFailed = passed.error();
    return passed;
  });
  // A failure that did not come from the sink is the writer's own read failure.
  if (!listed.ok() && !writeFailed) {
    TellReadFailure(shell, command, listed.error());
    return kShellError;
  }
  // Finish is called only after a clean listing; a write failure goes straight to the output
  // problem.
  Status finished = listed.ok() ? output->Finish() : listed;
  if (!finished.ok()) {
    ShellProblem(command, OutputWriteProblem("", finished.error().code));
    return kShellError;
  }
  // kShellSome when only empty pieces, or none, were handed on.
  return wrote ? kShellOk : kShellSome;
}

}  // namespace qb
