#include "command/disk_label.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "catalog/catalog_format.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/disk_name.h"
#include "command/shelf.h"
#include "reading/diskette_mark.h"

namespace qb {

std::string DataDriveName(const Session& session) {
  return session.settings.dataDrivePath.substr(0, 2);
}

bool PromptForDisk(Session& session) {
  session.messageLine.clear();
  const Answer answer = Ask(session,
                            " Place a disk in Drive " + DataDriveName(session) +
                                "; press Return when ready or Esc to quit.",
                            "?");
  PaintBackground(session, 23, 1, 25, 80);
  return !answer.escaped();
}

LabelRead ReadDriveLabel(Session& session, std::string& label) {
  Result<std::string> read = ReadDriveLabel(session.dos, session.settings.dataDrivePath);
  if (!read.ok()) {
    label.clear();
    return LabelRead::kUnreadable;
  }
  label = std::move(read).value();
  return label.empty() ? LabelRead::kNoLabel : LabelRead::kLabel;
}

bool ReadDataDiskLabel(Session& session, std::string& label) {
  if (ReadDriveLabel(session, label) != LabelRead::kUnreadable) return true;
  ReportDiskReadError(session);
  return false;
}

std::string DiskReadErrorText(std::string_view problem) {
  std::string why = " Disk drive or diskette read error -- unable to add to database.";
  if (!problem.empty()) why += " " + std::string(problem);
  return why;
}

std::string DiskReadErrorText(Session& session) {
  return DiskReadErrorText(session.dos.DriveProblem());
}

void ReportDiskReadError(Session& session) {
  FailCommand(session, DiskReadErrorText(session));
  Ask(session,
      " Unable to access disk in " + DataDriveName(session) + "; press Return to continue.", "?");
}

namespace {

// The diskette in the data drive has no label, and its file or folder
// name (as the drive names it, or the file a link there leads to) gives
// the name disk.
bool DriveNameGives(Session& session, const std::string& disk) {
  const std::string path = session.dos.DrivePath(DataDriveName(session)[0]);
  if (path.empty()) return false;
  if (NameGivesDisk(path, disk)) return true;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return !error && NameGivesDisk(target.string(), disk);
}

// The names the catalog holds for the disk named disk (without trailing
// blanks), 12 characters each; empty when it cannot be read.
std::vector<std::string> CataloguedNames(Session& session, const std::string& disk) {
  std::vector<std::string> names;
  const std::string stored = FixedText(disk, kDiskNameSize);
  for (const DiskRecord& record : session.catalog.disks()) {
    if (record.diskName != stored) continue;
    const Result<std::vector<FileEntry>> entries =
        session.catalog.ReadFileList(record.listPos, record.fileCount);
    if (!entries) break;
    for (const FileEntry& entry : *entries)
      names.push_back(FixedText(entry.fileName, kFileNameSize));
    break;
  }
  return names;
}

// Of the shelf diskettes at paths, the one whose files, walked as the
// command walks a diskette, are the catalogued list of disk; empty when
// none or several are. Each is put into the drive to be walked.
std::string MatchingDiskette(Session& session, const std::string& disk,
                             const std::vector<std::string>& paths) {
  const std::vector<std::string> catalogued = CataloguedNames(session, disk);
  Shelf& shelf = session.shelf;
  const char drive = DataDriveName(session)[0];
  std::string match;
  int matches = 0;
  for (const std::string& path : paths) {
    shelf.Lend(session.dos, drive, path);
    DiskListing listing;
    if (WalkDataDisk(session, listing) != DiskWalkEnd::kWhole) continue;
    std::vector<std::string> names;
    names.reserve(listing.names.size());
    for (const std::string& name : listing.names) names.push_back(FixedText(name, kFileNameSize));
    if (names != catalogued) continue;
    match = path;
    ++matches;
  }
  shelf.PutBack(session.dos);
  return matches == 1 ? match : std::string();
}

}  // namespace

DiskStep AskForDisk(Session& session, const std::string& disk, std::string& label) {
  Shelf& shelf = session.shelf;
  ShelfIndex& index = shelf.index();
  const char drive = DataDriveName(session)[0];
  bool looked = !shelf.inUse();
  // An index made before this prompt may be out of date: a name it lacks
  // is looked for again once.
  bool mayIndexAgain = index.indexed() && !index.walking();
  if (!looked && !index.indexed() && !index.walking()) index.Start();
  const auto look = [&] {
    const std::vector<std::string> paths = shelf.PathsOf(disk);
    const bool changed = std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
      return !index.StillAsIndexed(path);
    });
    if ((paths.empty() || changed) && mayIndexAgain) {
      mayIndexAgain = false;
      shelf.PutBack(session.dos);
      index.Start();
      return;
    }
    looked = true;
    // Several of the name: the one that holds the files catalogued.
    const std::string path =
        paths.size() == 1 ? paths.front() : MatchingDiskette(session, disk, paths);
    if (!path.empty()) {
      shelf.Lend(session.dos, drive, path);
      return;
    }
    // Not there, or there twice: the user's hands choose.
    shelf.PutBack(session.dos);
    if (paths.size() > 1) shelf.NoteTwice(disk, paths);
  };
  for (;;) {
    if (!looked && !index.walking()) look();
    PaintBackground(session, 21, 1, 25, 80);
    const bool fromShelf = looked && !shelf.lentPath().empty();
    const ShelfAnswer answer =
        AskBesideShelf(session,
                       " Place disk " + disk + " in Drive " + DataDriveName(session) +
                           "; press Return when ready or Esc to quit." +
                           std::string(fromShelf ? kFoundOnShelf : ""),
                       fromShelf ? shelf.lentPath() : std::string());
    if (answer == ShelfAnswer::kIndexed) continue;
    if (answer == ShelfAnswer::kEsc) return DiskStep::kEsc;
    // A Return that waited for the index takes what it found.
    if (!looked) {
      mayIndexAgain = false;
      look();
    }
    // The prompt offers what a new search finds.
    if (shelf.TakeBackIfChanged(session.dos)) {
      session.console.Warn();
      looked = false;
      mayIndexAgain = false;
      continue;
    }
    if (!ReadDataDiskLabel(session, label)) return DiskStep::kUnreadable;
    if (!label.empty() && WithoutTrailingBlanks(label) == disk) return DiskStep::kReady;
    if (label.empty() && DriveNameGives(session, disk)) return DiskStep::kReady;
    session.console.Warn();
  }
}

bool PromptForNextDisk(Session& session) {
  Shelf& shelf = session.shelf;
  if (!shelf.inUse()) return PromptForDisk(session);
  session.messageLine.clear();
  ShelfIndex& index = shelf.index();
  const char drive = DataDriveName(session)[0];
  bool looked = false;
  // With every diskette of an older index read, it is made again once:
  // diskettes may have been put on the shelf since.
  bool mayIndexAgain = index.indexed() && !index.walking();
  if (!index.indexed() && !index.walking()) index.Start();
  const auto look = [&] {
    for (const ShelfDiskette& diskette : index.diskettes()) {
      if (!shelf.WasRead(diskette.path)) {
        if (!index.StillAsIndexed(diskette.path) && mayIndexAgain) break;
        looked = true;
        shelf.Lend(session.dos, drive, diskette.path);
        return;
      }
    }
    shelf.PutBack(session.dos);
    if (mayIndexAgain) {
      mayIndexAgain = false;
      index.Start();
      return;
    }
    looked = true;
  };
  for (;;) {
    if (!looked && !index.walking()) look();
    const bool fromShelf = looked && !shelf.lentPath().empty();
    const ShelfAnswer answer = AskBesideShelf(session,
                                              " Place a disk in Drive " + DataDriveName(session) +
                                                  "; press Return when ready or Esc to quit." +
                                                  std::string(fromShelf ? kFoundOnShelf : ""),
                                              fromShelf ? shelf.lentPath() : std::string());
    if (answer == ShelfAnswer::kIndexed) continue;
    PaintBackground(session, 23, 1, 25, 80);
    if (answer == ShelfAnswer::kEsc) return false;
    if (!looked) {
      mayIndexAgain = false;
      look();
    }
    // The prompt offers what a new search finds.
    if (shelf.TakeBackIfChanged(session.dos)) {
      session.console.Warn();
      looked = false;
      mayIndexAgain = false;
      continue;
    }
    if (!shelf.lentPath().empty()) shelf.MarkRead(shelf.lentPath());
    return true;
  }
}

}  // namespace qb
