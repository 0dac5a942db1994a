// index: the index rows of catalogued disks filled or refreshed by reading
// each diskette again from where it was read, or from the shelf.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/index_upkeep.h"
#include "command/shelf.h"
#include "platform/cp437.h"
#include "platform/shown_path.h"
#include "shell/disk_reread.h"
#include "shell/index_reading.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// The shelf of --shelf, walked when a disk is first looked for on it.
class IndexShelf {
 public:
  explicit IndexShelf(std::vector<std::string> folders) { shelf_.SetFolders(std::move(folders)); }
  bool inUse() const { return shelf_.inUse(); }
  std::vector<std::string> PathsOf(const std::string& disk) {
    if (!shelf_.index().indexed()) {
      shelf_.index().Start();
      shelf_.index().Finish();
    }
    return shelf_.PathsOf(disk);
  }

 private:
  Shelf shelf_;
};

}  // namespace

int ShellIndex(ShellSession& shell, const ShellOptions& options) {
  if (Status opened = shell.OpenForReading(); !opened.ok()) {
    ShellProblem("index", opened.error().message);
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
  IndexShelf shelf(options.Values("--shelf"));
  int current = 0;
  int notCurrent = 0;
  for (const std::size_t order : orders) {
    const CatalogDisk& key = seen->keys[order];
    const std::string shown = Cp437ToUtf8(key.name);
    const DiskRows& rows = seen->disks[order];
    // Where it was read from first; then, when that is gone or holds
    // another diskette, the shelf's diskettes of its name.
    const std::string recorded = rows.state == DiskState::kAbsent ? "" : rows.disk.sourcePath;
    std::optional<DisketteRows> found;
    bool fromShelf = false;
    std::string differs;
    std::vector<std::string> problems;
    const auto tryPath = [&](const std::string& path) {
      Reread read = ReadAgain(session.dos, key, path, archivesFirst, true);
      if (read.sameList) {
        found = std::move(read.rows);
      } else if (read.rows) {
        if (differs.empty()) differs = read.problem;
      } else {
        problems.push_back(read.problem);
      }
    };
    if (!recorded.empty()) tryPath(recorded);
    if (!found && shelf.inUse()) {
      const std::vector<std::string> paths = shelf.PathsOf(key.name);
      for (const std::string& path : paths) {
        if (path == recorded) continue;
        tryPath(path);
        fromShelf = found.has_value();
        if (found) break;
      }
      if (paths.empty()) problems.emplace_back("not on the shelf");
    }
    if (!found) {
      if (recorded.empty() && !shelf.inUse())
        problems.insert(problems.begin(), "not indexed, and where it was read from is not known");
      std::string problem = differs;
      for (const std::string& p : problems) problem += (problem.empty() ? "" : "; ") + p;
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), problem.c_str());
      ++notCurrent;
      continue;
    }
    IndexDiskette(session.index, shell.catalog(), *found);
    std::printf("%s: indexed from %s%s\n", shown.c_str(),
                ShownHostPath(found->disk.sourcePath).c_str(),
                fromShelf ? std::string(kFoundOnShelf).c_str() : "");
    ++current;
  }
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("index", notice);
  std::printf("%d indexed, %d not current\n", current, notCurrent);
  return notCurrent == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
