/*
 * Picks the disks a reread command works on and reads one catalogued diskette again.
 * ChooseIndexedDisks opens the index view, maps the named disks to their places, and then checks
 * that the session index covers the catalog. ReadFromRecordOrShelf tries the recorded source path
 * first, unless RecordedPlaceChanged says it now holds something else. It then tries each shelf
 * path for the disk's name. Each try runs ReadAgain, which reads with and without archive members
 * and compares list fingerprints. A reading of another list is held back and returned only when
 * any list is wanted; otherwise all problems met are joined for the user.
 */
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
  // With no names, every disk of the view is chosen, in view order.
  if (named.empty()) {
    for (std::size_t k = 0; k < seen.keys.size(); ++k) orders.push_back(k);
    return true;
  }
  bool known = true;
  for (const std::string& name : named) {
    const std::optional<std::string> typed = HostNameToCp437(name);
    std::optional<std::size_t> found;
    // A name with no code page 437 form matches nothing. The search does not stop at a match, so
    // with duplicate names the last one wins.
    for (std::size_t k = 0; typed && k < seen.keys.size(); ++k) {
      if (UpperCased(seen.keys[k].name) == UpperCased(WithoutTrailingBlanks(*typed))) found = k;
    }
    // An unknown name is reported and the loop goes on, so every unknown name is told in one run.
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
                                              std::string_view command, AfterDamage after) {
  std::optional<ShellIndexView> seen = OpenListedIndex(shell, command, after);
  if (!seen) return std::nullopt;
  ChosenDisks chosen{std::move(*seen), {}};
  if (!FindNamedDisks(chosen.seen, options.operands, command, chosen.orders)) return std::nullopt;
  // Checked after the names, so unknown names are reported first.
  if (shell.session().index.Of(shell.catalog()) == nullptr) {
    ShellProblem(command, "the index cannot be used");
    return std::nullopt;
  }
  return chosen;
}

std::vector<std::string> RereadShelf::PathsOf(const std::string& disk) {
  // The shelf is walked once, on the first lookup; later calls see indexed() and look up at once.
  if (!shelf_.index().indexed()) {
    shelf_.index().Start();
    shelf_.index().Finish();
  }
  return shelf_.PathsOf(disk);
}

Reread ReadAgain(DosServices& dos, const CatalogDisk& key, Fingerprint list,
                 const std::string& path, bool archivesFirst, bool hashes) {
  Reread result;
  // Two readings at most. For example, with archivesFirst false the first reading leaves out
  // archive members and the second includes them.
  for (const bool archives : {archivesFirst, !archivesFirst}) {
    ReadEvents quiet;
    DisketteReadOptions run;
    run.archives = archives;
    run.hashes = hashes;
    DisketteReading reading = ReadOneDiskette(dos, path, run, key.name, quiet);
    // A skipped or failed reading ends the loop without trying the other setting. Rows kept from a
    // first pass stay in the result.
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
    const bool sameList = ListFingerprint(key.name, EntryNames(*reading.contents)) == list;
    DisketteRows read = RowsOf(key, *reading.contents);
    if (sameList) {
      result.rows = std::move(read);
      result.sameList = true;
      // Clears the mismatch message a first pass may have left.
      result.problem.clear();
      return result;
    }
    // Only the first reading's rows are kept. The mismatch message is set again on each pass.
    if (!result.rows) result.rows = std::move(read);
    result.problem = "the diskette at " + ShownHostPath(path) +
                     " no longer holds the catalog's list; nothing changed (add --replace reads it "
                     "again)";
  }
  return result;
}

std::string RecordedPlaceChanged(const IndexedDisk& recorded) {
  struct stat st {};
  // On a stat failure the path is not judged here, and the caller still tries it.
  if (::stat(recorded.sourcePath.c_str(), &st) != 0) return {};  // gone: told as such
  const std::string shown = ShownHostPath(recorded.sourcePath);
  switch (recorded.sourceKind) {
    case SourceKind::kFolder:
      if (!S_ISDIR(st.st_mode)) return shown + " is no longer a folder";
      // A folder is the one read only by its device and inode (a record
      // without them names no folder for certain).
      if (!recorded.sourceDevice || !recorded.sourceInode ||
          static_cast<std::int64_t>(st.st_dev) != *recorded.sourceDevice ||
          static_cast<std::int64_t>(st.st_ino) != *recorded.sourceInode)
        return shown + " is another folder than the one read there";
      return {};
    case SourceKind::kBlockDevice:
      return S_ISBLK(st.st_mode) ? std::string() : shown + " is no longer a block device";
    // Any other kind must still be a regular file.
    default: return S_ISREG(st.st_mode) ? std::string() : shown + " is no longer an image file";
  }
}

FoundAgain ReadFromRecordOrShelf(DosServices& dos, const CatalogDisk& key, Fingerprint list,
                                 const IndexedDisk* recorded, RereadShelf& shelf,
                                 bool archivesFirst, bool hashes, RereadWanted wanted) {
  FoundAgain found;
  std::optional<FoundAgain> otherList;  // the first reading of another list
  std::vector<std::string> problems;
  // True when the reading at path will do.
  const auto tryPath = [&](const std::string& path, bool onShelf) {
    Reread read = ReadAgain(dos, key, list, path, archivesFirst, hashes);
    // The recorded path holding an image of another kind holds another
    // diskette than the one read there.
    if (!onShelf && recorded != nullptr && read.rows &&
        read.rows->disk.sourceKind != recorded->sourceKind) {
      found.recordedGone = true;
      found.placeChanged = ShownHostPath(path) + " holds a " +
                           std::string(SourceKindName(read.rows->disk.sourceKind)) +
                           " image, not the " + std::string(SourceKindName(recorded->sourceKind)) +
                           " read there";
      problems.push_back(found.placeChanged);
      return false;
    }
    // This flag carries over between tries, so a later success still reports an earlier wrong
    // label.
    found.otherDiskette = found.otherDiskette || read.otherDiskette;
    // No rows means the reading failed or found another label, and its reason joins the problems.
    if (!read.rows) {
      problems.push_back(std::move(read.problem));
      return false;
    }
    // The fields are in FoundAgain's order. The flags gathered so far are copied in below only if
    // this reading is chosen.
    FoundAgain reading{std::move(read.rows),
                       read.sameList,
                       path,
                       onShelf,
                       false,
                       false,
                       read.sameList ? std::string() : std::move(read.problem),
                       std::string()};
    // The recorded diskette as it is now is what a check of it wants.
    if (read.sameList || (wanted == RereadWanted::kAnyList && !onShelf)) {
      reading.recordedGone = found.recordedGone;
      reading.placeChanged = found.placeChanged;
      reading.otherDiskette = found.otherDiskette;
      found = std::move(reading);
      return true;
    }
    // Only the first reading of another list is kept; later ones are dropped.
    if (!otherList) otherList = std::move(reading);
    return false;
  };
  // Empty when nothing is recorded, so the shelf loop's comparison has no recorded path to skip.
  const std::string recordedPath = recorded != nullptr ? recorded->sourcePath : std::string();
  if (recorded != nullptr) {
    struct stat st {};
    // Only a missing entry counts as gone here. Other stat errors leave recordedGone false, and
    // the path is still tried.
    found.recordedGone = ::stat(recordedPath.c_str(), &st) != 0 && errno == ENOENT;
    // What is at the path now is not what was read there: the diskette is
    // gone from it, whatever it holds.
    if (std::string changed = RecordedPlaceChanged(*recorded); !changed.empty()) {
      // No rows are read from a changed place; the shelf is tried next.
      found.recordedGone = true;
      found.placeChanged = changed;
      problems.push_back(std::move(changed));
    } else if (tryPath(recordedPath, false)) {
      return found;
    }
  }
  // Reached whenever the recorded path did not do, including when it was unchanged but gave
  // another list.
  if (shelf.inUse()) {
    const std::vector<std::string> paths = shelf.PathsOf(key.name);
    for (const std::string& path : paths) {
      // The recorded path is not read twice when the shelf also lists it.
      if (path != recordedPath && tryPath(path, true)) return found;
    }
    // Said only when the shelf has nothing under the name; failed shelf readings are already in
    // problems.
    if (paths.empty()) problems.emplace_back("not on the shelf");
  } else if (recorded == nullptr) {
    // Put first, as the main reason.
    problems.insert(problems.begin(), "not indexed, and where it was read from is not known");
  }
  // Under kAnyList a recorded reading returns from tryPath at once, so otherList here is a shelf
  // reading. It takes the flags of all tries.
  if (otherList && wanted == RereadWanted::kAnyList) {
    otherList->recordedGone = found.recordedGone;
    otherList->placeChanged = found.placeChanged;
    otherList->otherDiskette = found.otherDiskette;
    return std::move(*otherList);
  }
  // The held-back mismatch message leads, then each problem, joined by "; ". For example, a record
  // pointing at something no longer a folder, with an empty shelf, gives "X is no longer a folder;
  // not on the shelf".
  std::string problem = otherList ? otherList->problem : std::string();
  for (const std::string& p : problems) problem += (problem.empty() ? "" : "; ") + p;
  found.problem = std::move(problem);
  // found has no rows here, because it is replaced only by a reading that will do, and that
  // returns early.
  return found;
}

}  // namespace qb
