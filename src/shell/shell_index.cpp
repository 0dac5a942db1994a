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
#include "platform/short_names.h"
#include "platform/shown_path.h"
#include "platform/text.h"
#include "shell/diskette_readers.h"
#include "shell/index_reading.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

// The catalog's places of the disks named (as typed, any case); all of
// them when none is named. False when a name is no catalogued disk.
bool ChosenDisks(const ShellIndexView& seen, const std::vector<std::string>& named,
                 std::vector<std::size_t>& orders) {
  if (named.empty()) {
    for (std::size_t k = 0; k < seen.keys.size(); ++k) orders.push_back(k);
    return true;
  }
  bool known = true;
  for (const std::string& name : named) {
    const std::optional<std::string> typed = HostNameToCp437(name);
    std::optional<std::size_t> found;
    for (std::size_t k = 0; typed && k < seen.keys.size(); ++k) {
      if (UpperAscii(seen.keys[k].name) == UpperAscii(WithoutTrailingBlanks(*typed))) found = k;
    }
    if (!found) {
      ShellProblem("index", "no disk " + name + " in the catalog");
      known = false;
      continue;
    }
    orders.push_back(*found);
  }
  return known;
}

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

// What looking for a disk's diskette at one path found.
struct Candidate {
  std::optional<DisketteRows> rows;  // the catalog's list, read again
  bool otherList = false;            // the disk, with a list no longer the catalog's
  std::string problem;               // why neither, for the user
};

// Reads the diskette at path and keeps what it holds when it is the disk
// key with the catalog's list. The list was read with or without the
// archives' members: either may give it again.
Candidate ReadCandidate(Session& session, const CatalogDisk& key, const std::string& path) {
  Candidate found;
  const bool archivesFirst = session.settings.zipFilenames != 0;
  for (const bool archives : {archivesFirst, !archivesFirst}) {
    ReadEvents quiet;
    DisketteReading reading = ReadOneDiskette(session.dos, path, archives, key.name, quiet);
    if (!reading.skipped.empty() || !reading.contents.ok()) {
      found.problem = ShownHostPath(path) + ": " +
                      (!reading.skipped.empty() ? reading.skipped
                                                : MessageLine(reading.contents.error().message));
      return found;
    }
    const std::string label = WithoutTrailingBlanks(reading.label);
    if (label != key.name) {
      found.problem = "the diskette at " + ShownHostPath(path) + " is " + Cp437ToUtf8(label);
      return found;
    }
    DisketteRows read = RowsOf(key.name, *reading.contents);
    if (read.disk.fingerprint == key.fingerprint) {
      found.rows = std::move(read);
      return found;
    }
    found.otherList = true;
    found.problem = "the diskette at " + ShownHostPath(path) +
                    " no longer holds the catalog's list; nothing changed (add --replace reads "
                    "it again)";
  }
  return found;
}

}  // namespace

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
  if (!ChosenDisks(*seen, options.operands, orders)) return kShellError;
  Session& session = shell.session();
  if (!seen->view) {
    ShellProblem("index", "the index cannot be used");
    return kShellError;
  }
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
      Candidate candidate = ReadCandidate(session, key, path);
      if (candidate.rows) {
        found = std::move(candidate.rows);
      } else if (candidate.otherList && differs.empty()) {
        differs = candidate.problem;
      } else if (!candidate.otherList) {
        problems.push_back(candidate.problem);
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
