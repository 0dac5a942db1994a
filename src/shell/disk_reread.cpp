#include "shell/disk_reread.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/cp437.h"
#include "platform/short_names.h"
#include "platform/shown_path.h"
#include "platform/text.h"
#include "shell/collection_listing.h"
#include "shell/diskette_readers.h"
#include "shell/shell_session.h"

namespace qb {

namespace {

// The catalog's places of the disks named; false, with a word from command
// on standard error for each, when a name is no catalogued disk.
bool FindNamedDisks(const ShellIndexView& seen, const std::vector<std::string>& named,
                    std::string_view command, std::vector<std::size_t>& orders) {
  if (named.empty()) {
    for (std::size_t k = 0; k < seen.keys.size(); ++k) orders.push_back(k);
    return true;
  }
  bool known = true;
  for (const std::string& name : named) {
    const std::optional<std::string> typed = HostNameToCp437(name);
    std::optional<std::size_t> found;
    for (std::size_t k = 0; typed && k < seen.keys.size(); ++k) {
      if (UpperCased(seen.keys[k].name) == UpperCased(WithoutTrailingBlanks(*typed))) found = k;
    }
    if (!found) {
      ShellProblem(command, "no disk " + name + " in the catalog");
      known = false;
      continue;
    }
    orders.push_back(*found);
  }
  return known;
}

}  // namespace

std::optional<ChosenDisks> ChooseIndexedDisks(ShellSession& shell, const ShellOptions& options,
                                              std::string_view command) {
  std::optional<ShellIndexView> seen = OpenListedIndex(shell, command);
  if (!seen) return std::nullopt;
  ChosenDisks chosen{std::move(*seen), {}};
  if (!FindNamedDisks(chosen.seen, options.operands, command, chosen.orders)) return std::nullopt;
  if (shell.session().index.Of(shell.catalog()) == nullptr) {
    ShellProblem(command, "the index cannot be used");
    return std::nullopt;
  }
  return chosen;
}

std::vector<std::string> RereadShelf::PathsOf(const std::string& disk) {
  if (!shelf_.index().indexed()) {
    shelf_.index().Start();
    shelf_.index().Finish();
  }
  return shelf_.PathsOf(disk);
}

Reread ReadAgain(DosServices& dos, const CatalogDisk& key, const std::string& path,
                 bool archivesFirst, bool hashes) {
  Reread result;
  for (const bool archives : {archivesFirst, !archivesFirst}) {
    ReadEvents quiet;
    DisketteReadOptions run;
    run.archives = archives;
    run.hashes = hashes;
    DisketteReading reading = ReadOneDiskette(dos, path, run, key.name, quiet);
    if (!reading.skipped.empty() || !reading.contents.ok()) {
      result.problem = ShownHostPath(path) + ": " +
                       (!reading.skipped.empty() ? reading.skipped
                                                 : MessageLine(reading.contents.error().message));
      return result;
    }
    // An unlabelled diskette is named key: only its list can tell it.
    if (const std::string label = WithoutTrailingBlanks(reading.label); label != key.name) {
      result.otherDiskette = true;
      result.problem = "the diskette at " + ShownHostPath(path) + " is " + Cp437ToUtf8(label);
      return result;
    }
    DisketteRows read = RowsOf(key.name, *reading.contents);
    if (read.disk.fingerprint == key.fingerprint) {
      result.rows = std::move(read);
      result.sameList = true;
      result.problem.clear();
      return result;
    }
    if (!result.rows) result.rows = std::move(read);
    result.problem = "the diskette at " + ShownHostPath(path) +
                     " no longer holds the catalog's list; nothing changed (add --replace reads it "
                     "again)";
  }
  return result;
}

FoundAgain ReadFromRecordOrShelf(DosServices& dos, const CatalogDisk& key,
                                 const std::string& recorded, RereadShelf& shelf,
                                 bool archivesFirst, bool hashes, RereadWanted wanted) {
  FoundAgain found;
  std::optional<FoundAgain> otherList;  // the first reading of another list
  std::vector<std::string> problems;
  // True when the reading at path will do.
  const auto tryPath = [&](const std::string& path, bool onShelf) {
    Reread read = ReadAgain(dos, key, path, archivesFirst, hashes);
    found.otherDiskette = found.otherDiskette || read.otherDiskette;
    if (!read.rows) {
      problems.push_back(std::move(read.problem));
      return false;
    }
    FoundAgain reading{std::move(read.rows),
                       read.sameList,
                       path,
                       onShelf,
                       false,
                       false,
                       read.sameList ? std::string() : std::move(read.problem)};
    // The recorded diskette as it is now is what a check of it wants.
    if (read.sameList || (wanted == RereadWanted::kAnyList && !onShelf)) {
      reading.recordedGone = found.recordedGone;
      reading.otherDiskette = found.otherDiskette;
      found = std::move(reading);
      return true;
    }
    if (!otherList) otherList = std::move(reading);
    return false;
  };
  if (!recorded.empty()) {
    struct stat st {};
    found.recordedGone = ::stat(recorded.c_str(), &st) != 0 && errno == ENOENT;
    if (tryPath(recorded, false)) return found;
  }
  if (shelf.inUse()) {
    const std::vector<std::string> paths = shelf.PathsOf(key.name);
    for (const std::string& path : paths) {
      if (path != recorded && tryPath(path, true)) return found;
    }
    if (paths.empty()) problems.emplace_back("not on the shelf");
  } else if (recorded.empty()) {
    problems.insert(problems.begin(), "not indexed, and where it was read from is not known");
  }
  if (otherList && wanted == RereadWanted::kAnyList) {
    otherList->recordedGone = found.recordedGone;
    otherList->otherDiskette = found.otherDiskette;
    return std::move(*otherList);
  }
  std::string problem = otherList ? otherList->problem : std::string();
  for (const std::string& p : problems) problem += (problem.empty() ? "" : "; ") + p;
  found.problem = std::move(problem);
  return found;
}

}  // namespace qb
