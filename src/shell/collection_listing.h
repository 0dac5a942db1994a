// What the commands that list the collection from its index share: the
// catalog opened for reading with a usable index view of it, and their
// lines written to standard output as the collection's writers hand them
// on, with the exit status told by whether any line was written.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "collection/text_output.h"
#include "shell/index_reading.h"
#include "shell/shell_session.h"

namespace qb {

// The open catalog's index view; none (said on standard error) when the
// catalog or its index cannot be read, or the index was found damaged
// (unless after says to go on).
std::optional<ShellIndexView> OpenListedIndex(ShellSession& shell, std::string_view command,
                                              AfterDamage after = AfterDamage::kStop);

// Runs write with a sink to standard output. kShellOk when it wrote
// something, kShellSome when nothing, kShellError (said on standard error,
// a damaged index kept aside) when it failed or the output could not be
// written.
int WriteListing(ShellSession& shell, std::string_view command,
                 const std::function<Status(ChunkSink)>& write);

}  // namespace qb
