// index: the index rows of catalogued disks filled or refreshed by reading
// each diskette again from where it was read.
#include <cstdio>
#include <string>

#include "command/index_upkeep.h"
#include "platform/cp437.h"
#include "platform/short_names.h"
#include "platform/shown_path.h"
#include "platform/text.h"
#include "shell/disk_reread.h"
#include "shell/index_reading.h"
#include "shell/shell_commands.h"

namespace qb {

int ShellIndex(ShellSession& shell, const ShellOptions& options) {
  std::string error;
  if (!shell.OpenForReading(error)) {
    ShellProblem("index", error);
    return kShellError;
  }
  Result<ShellIndexView> seen = OpenShellIndexView(shell, "index");
  if (!seen.ok()) {
    ShellProblem("index", MessageLine(seen.error().message));
    return kShellError;
  }
  std::vector<std::size_t> orders;
  if (!ChosenDisks(*seen, options.operands, "index", orders)) return kShellError;
  Session& session = shell.session();
  if (!seen->view) {
    ShellProblem("index", "the index cannot be used");
    return kShellError;
  }
  const bool archivesFirst = session.settings.zipFilenames != 0;
  int current = 0;
  int notCurrent = 0;
  for (const std::size_t order : orders) {
    const CatalogDisk& key = seen->keys[order];
    const std::string shown = Cp437ToUtf8(key.name);
    const DiskRows& rows = seen->disks[order];
    if (rows.state == DiskState::kAbsent || rows.disk.sourcePath.empty()) {
      std::fprintf(stderr, "%s: not indexed, and where it was read from is not known\n",
                   shown.c_str());
      ++notCurrent;
      continue;
    }
    const std::string& path = rows.disk.sourcePath;
    const Reread read = ReadAgain(session.dos, key, path, archivesFirst, true);
    if (!read.sameList) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), read.problem.c_str());
      ++notCurrent;
      continue;
    }
    IndexDiskette(session.index, shell.catalog(), *read.rows);
    std::printf("%s: indexed from %s\n", shown.c_str(), ShownHostPath(path).c_str());
    ++current;
  }
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("index", notice);
  std::printf("%d indexed, %d not current\n", current, notCurrent);
  return notCurrent == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
