// index: the index rows of catalogued disks filled or refreshed by reading
// each diskette again from where it was read.
#include <cstdio>
#include <string>

#include "command/index_upkeep.h"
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
    // The list was read with or without the archives' members: either may
    // give the catalog's list again.
    std::optional<DisketteRows> found;
    std::string problem;
    for (const bool archives : {archivesFirst, !archivesFirst}) {
      ReadEvents quiet;
      DisketteReadOptions run;
      run.archives = archives;
      DisketteReading reading = ReadOneDiskette(session.dos, path, run, key.name, quiet);
      if (!reading.skipped.empty() || !reading.contents.ok()) {
        problem = !reading.skipped.empty() ? reading.skipped : reading.contents.error().message;
        break;
      }
      DisketteRows read = RowsOf(key.name, *reading.contents);
      if (read.disk.fingerprint == key.fingerprint && read.disk.name == key.name) {
        found = std::move(read);
        break;
      }
      problem = "the diskette at " + ShownHostPath(path) +
                " no longer holds the catalog's list; nothing changed (add --replace reads it "
                "again)";
    }
    if (!found) {
      std::fprintf(stderr, "%s: %s\n", shown.c_str(), problem.c_str());
      ++notCurrent;
      continue;
    }
    IndexDiskette(session.index, shell.catalog(), *found);
    std::printf("%s: indexed from %s\n", shown.c_str(), ShownHostPath(path).c_str());
    ++current;
  }
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("index", notice);
  std::printf("%d indexed, %d not current\n", current, notCurrent);
  return notCurrent == 0 ? kShellOk : kShellSome;
}

}  // namespace qb
