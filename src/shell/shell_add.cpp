// add: many diskettes into the catalog in one run, by Add/Update's rules.
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "catalog/catalog_files.h"
#include "catalog/catalog_format.h"
#include "catalog/rebuild_catalog.h"
#include "command/command_io.h"
#include "command/disk_name.h"
#include "command/disk_store.h"
#include "command/unreadable_notice.h"
#include "platform/cp437.h"
#include "platform/shelf_index.h"
#include "platform/shown_path.h"
#include "reading/directory_walk.h"
#include "shell/disk_reread.h"
#include "shell/diskette_readers.h"
#include "shell/progress_line.h"
#include "shell/shell_commands.h"

namespace qb {

namespace {

constexpr int kLeastNewSlots = 10;

struct AddRun {
  ShellSession& shell;
  bool replace = false;
  ProgressLine* progress = nullptr;
  IndexRun* index = nullptr;
  int added = 0;
  int updated = 0;
  int skipped = 0;
  std::set<std::string> seen{};  // labels of this run
  // The names of unlabelled diskettes, by path index (with
  // --label-from-name), and the lines that tell which were shortened.
  std::vector<RunDiskName> names{};
  std::vector<std::string> shortened{};
  // Each disk filed, by its name as the index knows it, with its path.
  std::vector<std::pair<std::string, std::string>> paths{};

  void Skip(const std::string& path, const std::string& why) {
    progress->Clear();
    std::fprintf(stderr, "%s: %s\n", ShownHostPath(path).c_str(), why.c_str());
    ++skipped;
  }
};

std::string Shown(std::string_view label) { return Cp437ToUtf8(WithoutTrailingBlanks(label)); }

// Makes room for one more disk: the catalog is rebuilt with room for the
// diskettes still to come, as Expand Data rebuilds it, up to the format's limit.
Status Grow(Catalog& catalog, std::size_t toCome) {
  const int capacity = catalog.capacity();
  if (capacity >= kMaxCatalogSlots)
    return Fail(static_cast<int>(CatalogStatus::kTooLarge),
                "Database " + catalog.name() + " is full: it holds the most disks a database can.");
  const std::int64_t wanted = std::max<std::int64_t>(capacity + static_cast<std::int64_t>(toCome),
                                                     capacity + kLeastNewSlots);
  const RebuildResult rebuilt =
      RebuildCatalog(catalog, static_cast<int>(std::min<std::int64_t>(wanted, kMaxCatalogSlots)));
  return rebuilt.ok() ? Ok() : AsStatus(rebuilt.detail);
}

// One diskette as read (index: its place among the run's paths): filed,
// its contents then handed to the index, or skipped with a word on standard
// error. Fails when the catalog failed and the run must end.
Status AddOne(AddRun& run, std::size_t index, const std::string& path, DisketteReading& reading,
              std::size_t toCome) {
  Catalog& catalog = run.shell.session().catalog;
  if (!reading.skipped.empty()) {
    run.Skip(path, reading.skipped);
    return Ok();
  }
  const std::string& label = reading.label;
  const bool metBefore = run.seen.count(label) != 0;
  if (metBefore && !run.replace) {
    run.Skip(path, "disk " + Shown(label) + " is already in the catalog");
    return Ok();
  }
  QB_TRY_ASSIGN(DiskPlace place, FindDiskPlace(catalog, label));
  QB_TRY_ASSIGN(place.oldList, ReadOldList(catalog, place));
  if (place.known && !run.replace) {
    run.Skip(path, "disk " + Shown(label) + " is already in the catalog");
    return Ok();
  }
  if (!reading.contents.ok()) {
    const Error& error = reading.contents.error();
    if (error.code == read_error::kTooManyEntries) {
      run.Skip(path, "disk " + Shown(label) + " holds more than " +
                         std::to_string(kMaxDiskEntries) + " files");
    } else {
      run.Skip(path, error.message);
    }
    return Ok();
  }
  DisketteContents& contents = reading.contents.value();
  // The catalog grows only for a diskette it takes; its lists move, and the
  // index's rows with them.
  if (place.slotPos == 0) {
    QB_TRY_ASSIGN(const std::vector<CatalogDisk> before, CatalogFileKeys(catalog));
    QB_TRY(Grow(catalog, toCome));
    QB_TRY_ASSIGN(const std::vector<CatalogDisk> after, CatalogFileKeys(catalog));
    run.index->Rekey(KeyChangesOf(before, after));
    QB_TRY_ASSIGN(place, FindDiskPlace(catalog, label));
  }
  QB_TRY_ASSIGN(const CatalogDisk next, NextListKey(catalog, label, contents));
  QB_TRY_ASSIGN(const std::optional<CatalogDisk> now, PlaceListKey(catalog, place));
  Status flushed = Ok();
  if (Status clear = run.index->ClearWayForList(next, now,
                                                [&] {
                                                  flushed = AsStatus(catalog.Flush());
                                                  return flushed;
                                                });
      !clear.ok()) {
    QB_TRY(std::move(flushed));
    run.Skip(path, "disk " + Shown(label) + " not replaced: " + clear.error().message);
    return Ok();
  }
  QB_TRY_ASSIGN(const DiskSlot slot, StoreDiskette(catalog, place, label, contents));
  run.seen.insert(label);
  ++(place.known ? run.updated : run.added);
  if (reading.driveLabel.empty() && index < run.names.size() && run.names[index].endKept > 0) {
    const int endKept = run.names[index].endKept;
    run.shortened.push_back(ShownHostPath(path) + ": disk " + Shown(label) + " (" +
                            Cp437ToUtf8(NameFromPath(path)) + " shortened to its first " +
                            std::to_string(kDiskNameSize - endKept) + " and last " +
                            std::to_string(endKept) + " characters)");
  }
  const std::size_t onBad = FilesOnBadSectors(contents);
  if (!contents.unreadable.empty() || onBad > 0) {
    std::string said;
    if (!contents.unreadable.empty()) {
      std::string places;
      for (const std::string& p : contents.unreadable) places += (places.empty() ? "" : ", ") + p;
      said = "; could not read " + Cp437ToUtf8(places);
    }
    if (onBad > 0) said += "; " + BadSectorFilesText(onBad);
    run.progress->Clear();
    std::fprintf(stderr, "%s: disk %s%s database%s\n", ShownHostPath(path).c_str(),
                 Shown(label).c_str(), place.known ? " updated in" : " added to", said.c_str());
  }
  const CatalogDisk key = StoredListKey(slot, contents);
  run.paths.emplace_back(key.name, path);
  run.index->Put(key, std::move(contents));
  return Ok();
}

// After the index was found damaged and set aside during the run: the
// rows of the disks of names go into the new index, each diskette read
// again from its path. The names whose rows could not be written.
std::vector<std::string> IndexAgain(AddRun& run, const std::vector<std::string>& names,
                                    const DisketteReadOptions& reading) {
  Session& session = run.shell.session();
  Catalog& catalog = session.catalog;
  std::vector<std::string> left;
  for (const std::string& name : names) {
    std::optional<std::string> path;
    for (const auto& [filed, from] : run.paths)
      if (filed == name) path = from;
    // The run wrote the slots after the disk table was read: the file says.
    const Result<std::optional<std::int32_t>> slot =
        catalog.FindDiskSlot(FixedText(name, kDiskNameSize));
    Fingerprint list;
    Result<CatalogDisk> key = slot.ok() && *slot ? SlotListKey(catalog, **slot, list)
                                                 : Result<CatalogDisk>(Fail(0, "not catalogued"));
    bool written = false;
    if (path && key.ok()) {
      Reread again = ReadAgain(session.dos, *key, list, *path, reading.archives, reading.hashes);
      written =
          again.rows && again.sameList && IndexDiskette(session.index, catalog, *again.rows).ok();
    }
    if (!written) left.push_back(name);
  }
  return left;
}

// Opens the catalog for writing, making it when it is not there. The error's
// message is one line for ShellProblem.
Status OpenForWriting(ShellSession& shell, std::size_t diskettes) {
  const std::string home =
      shell.session().programDir.substr(0, shell.session().programDir.size() - 1);
  const std::string& name = shell.catalogName();
  if (!shell.catalogExists()) {
    const int slots = static_cast<int>(std::clamp<std::size_t>(
        diskettes, kLeastNewSlots, static_cast<std::size_t>(kMaxCatalogSlots)));
    if (CatalogResult r = CreateCatalog(home, name, slots); !r.ok())
      return Fail(static_cast<int>(r.status), MessageLine(r.message));
  }
  CatalogResult r = shell.catalog().Load(home, name);
  // One check of the whole catalog before the first write; the writes that
  // follow are checked against it.
  if (r.ok()) r = shell.catalog().CheckWritable();
  if (!r.ok()) return Fail(static_cast<int>(r.status), MessageLine(r.message));
  return Ok();
}

// The paths of a run, and with --each what the shelf left out.
struct RunPaths {
  std::vector<std::string> diskettes;
  std::vector<ShelfLeftOut> leftOut;
};

// With --each, the diskettes a shelf of the folders given finds, in its
// path order, each image decoded in the time a drive gives it; else the
// paths as given.
RunPaths DiskettePaths(const ShellOptions& options) {
  if (!options.Has("--each")) return {options.operands, {}};
  ShelfIndex shelf(DecodeLimits{}.time);
  shelf.SetFolders(options.operands);
  shelf.Start();
  shelf.Finish();
  RunPaths run;
  run.diskettes.reserve(shelf.diskettes().size());
  for (const ShelfDiskette& diskette : shelf.diskettes()) run.diskettes.push_back(diskette.path);
  run.leftOut = shelf.leftOut();
  return run;
}

}  // namespace

int ShellAdd(ShellSession& shell, const ShellOptions& options) {
  if (options.operands.empty()) {
    ShellProblem("add", options.Has("--each") ? "missing DIR" : "missing PATH");
    return kShellError;
  }
  const RunPaths runPaths = DiskettePaths(options);
  const std::vector<std::string>& paths = runPaths.diskettes;
  // Each place the shelf left out is told, and counts as one skipped.
  for (const ShelfLeftOut& leftOut : runPaths.leftOut) {
    std::fprintf(stderr, "%s: %s\n", ShownHostPath(leftOut.path).c_str(),
                 LeftOutText(leftOut).c_str());
  }
  if (paths.empty()) {
    ShellProblem("add", "no diskette found below the folders given");
    return kShellSome;
  }
  if (Status opened = OpenForWriting(shell, paths.size()); !opened.ok()) {
    ShellProblem("add", opened.error().message);
    return kShellError;
  }
  Session& session = shell.session();
  ProgressLine progress(!options.Has("--quiet") && ::isatty(STDERR_FILENO) == 1, paths.size());
  AddRun run{shell};
  run.skipped = static_cast<int>(runPaths.leftOut.size());
  run.replace = options.Has("--replace");
  run.progress = &progress;
  DisketteReadOptions reading;
  reading.home = session.programDir.substr(0, session.programDir.size() - 1);
  reading.archives = options.Has("--archives") || session.settings.zipFilenames != 0;
  reading.hashes = !options.Has("--no-hash");
  if (options.Has("--label-from-name")) {
    run.names = DiskNamesOfRun(paths);
    for (const RunDiskName& name : run.names) reading.namesFromPaths.push_back(name.name);
  }
  Status outcome = Ok();
  IndexRun index(session.index, session.catalog);
  run.index = &index;
  {
    DisketteReaders readers(reading, paths);
    for (std::size_t i = 0; i < paths.size() && outcome.ok(); ++i) {
      progress.Update(i, paths[i]);
      DisketteReading read = readers.Next();
      outcome = AddOne(run, i, paths[i], read, paths.size() - i);
    }
  }
  // One flush for the whole run: each disk's slot was written after its
  // list, so the file holds a whole catalog at every moment before it too.
  if (Status flushed = AsStatus(session.catalog.Flush()); !flushed.ok() && outcome.ok())
    outcome = std::move(flushed);
  // The index after the catalog: a stop between the two leaves its rows stale.
  std::vector<std::string> notIndexed;
  if (outcome.ok()) {
    IndexRun::Outcome indexed = index.Finish();
    notIndexed = std::move(indexed.notWritten);
    // A damaged index was set aside: the new one gets the rows, read again.
    if (indexed.setAside) notIndexed = IndexAgain(run, notIndexed, reading);
    if (!notIndexed.empty()) {
      progress.Clear();
      ShellProblem("add", IndexNotWritten(*indexed.failure,
                                          std::to_string(notIndexed.size()) +
                                              " disk(s) of this run are out of date in it until "
                                              "quillbox index reads them again"));
    }
  }
  progress.Clear();
  if (const std::string notice = session.index.TakeNotice(); !notice.empty())
    ShellProblem("add", notice);
  if (!outcome.ok()) ShellProblem("add", MessageLine(outcome.error().message));
  for (const std::string& line : run.shortened) std::printf("%s\n", line.c_str());
  std::printf("%d added, %d updated, %d skipped\n", run.added, run.updated, run.skipped);
  if (!outcome.ok()) return kShellError;
  return run.skipped == 0 && notIndexed.empty() ? kShellOk : kShellSome;
}

}  // namespace qb
