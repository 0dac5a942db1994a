#include "command/disk_label.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/shelf.h"
#include "reading/diskette_mark.h"

namespace qb {

std::string DataDriveName(const Session& session) {
  return session.settings.dataDrivePath.substr(0, 2);
}

bool PromptForDisk(Session& session) {
  session.messageLine.clear();
  const std::string answer = Ask(session,
                                 " Place a disk in Drive " + DataDriveName(session) +
                                     "; press Return when ready or Esc to quit.",
                                 "?");
  PaintBackground(session, 23, 1, 25, 80);
  return !IsEscape(answer);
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
    const std::vector<std::string> paths = index.PathsOf(disk);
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
    if (paths.size() == 1) {
      shelf.Lend(session.dos, drive, paths.front());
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
        AskBesideShelf(session, " Place disk " + disk + " in Drive " + DataDriveName(session) +
                                    "; press Return when ready or Esc to quit." +
                                    std::string(fromShelf ? kFoundOnShelf : ""));
    if (answer == ShelfAnswer::kIndexed) continue;
    if (answer == ShelfAnswer::kEsc) return DiskStep::kEsc;
    // A Return that waited for the index takes what it found.
    if (!looked) {
      mayIndexAgain = false;
      look();
    }
    if (!ReadDataDiskLabel(session, label)) return DiskStep::kUnreadable;
    if (!label.empty() && WithoutTrailingBlanks(label) == disk) return DiskStep::kReady;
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
    const ShelfAnswer answer =
        AskBesideShelf(session, " Place a disk in Drive " + DataDriveName(session) +
                                    "; press Return when ready or Esc to quit." +
                                    std::string(fromShelf ? kFoundOnShelf : ""));
    if (answer == ShelfAnswer::kIndexed) continue;
    PaintBackground(session, 23, 1, 25, 80);
    if (answer == ShelfAnswer::kEsc) return false;
    if (!looked) {
      mayIndexAgain = false;
      look();
    }
    if (!shelf.lentPath().empty()) shelf.MarkRead(shelf.lentPath());
    return true;
  }
}

}  // namespace qb
