#include "query/restore_files.h"

#include <algorithm>
#include <span>
#include <vector>

#include "catalog/catalog_dialogs.h"
#include "catalog/command_failure.h"
#include "catalog/command_io.h"
#include "catalog/file_table.h"
#include "catalog/root_files.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/pick_list.h"
#include "ui/report_table.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr std::size_t kPathField = 25;
// A copying notice this long or longer would not fit its box's one line.
constexpr std::size_t kCopyNoticeLimit = 70;

constexpr std::string_view kSelectionTitle =
    "Filename     Disk         Filename     Disk         Filename     Disk    ";

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Asks for the target folder until the answer names one; false on Esc or an
// empty answer. A drive path ("a:\work") is upper-cased and goes through the
// drive table; a host path keeps its case, since Linux names are
// case-sensitive.
bool AskTargetPath(Session& session, std::string& path) {
  for (;;) {
    const std::string answer =
        Ask(session, " Please enter complete path name to restore to " + std::string(kInputArrow),
            std::string(kPathField, '?'), {}, kLongAnswer);
    if (IsEscapeOrEmpty(answer)) return false;
    path = answer;
    const bool drivePath = path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
    if (drivePath) path = UpperCased(path);
    if (path.size() < 2) {
      session.console.Warn();
      continue;
    }
    if (path.back() == '\\' || path.back() == '/') path.pop_back();
    if (path.size() == 2 && path[1] != ':') {
      session.console.Warn();
      continue;
    }
    if (session.dos.DirectoryExists(path) == 0) {
      ShowAtOnce(session, "Path " + path +
                              " does not exist.  Please re-enter (or Esc to return to main menu).");
      continue;
    }
    return true;
  }
}

// The diskette cannot be read: the command ends at once, without a summary.
void ReportUnreadable(Session& session) {
  session.console.Warn();
  session.messageLine = " Disk drive or diskette read error -- unable to add to database.";
  Ask(session,
      " Unable to access disk in " + session.settings.dataDrivePath.substr(0, 2) +
          "; press Return to continue.",
      "?");
}

enum class LabelCheck { kRightDisk, kWrongDisk, kUnreadable };

LabelCheck CheckLabel(Session& session, std::string_view disk) {
  std::string label(11, ' ');
  int length = 0;
  const int rc = session.dos.ReadVolumeLabel(session.settings.dataDrivePath, label, length);
  std::string_view name;
  if (rc == dos::kNoMoreFiles) {
    name = {};  // no label
  } else if (rc > 1) {
    return LabelCheck::kUnreadable;
  } else {
    name = std::string_view(label).substr(0, static_cast<std::size_t>(std::max(length, 0)));
  }
  return WithoutTrailingBlanks(name) == disk ? LabelCheck::kRightDisk : LabelCheck::kWrongDisk;
}

}  // namespace

void RestoreFiles(Session& session, const DiskWalk& walk) {
  Console& console = session.console;
  const ColorScheme& colors = session.settings.colors;
  std::string path;
  if (!AskTargetPath(session, path)) return;

  if (!CatalogHasDisks(session)) return;

  if (!FileSelectionFits(session)) return;

  ReportTable restoreList;
  {
    ReportTable selection;
    if (CommandFailed(session, BuildFileTable(session, selection))) return;
    PaintBackground(session, 21, 1, 25, 80);
    MessageBox(console.screen(), 21, 4, 24, 75, kBorderDouble, colors.dialogPair, kShadowLowerRight,
               "Use the space bar to Select/Deselect files to restore to path '" + path + "'.");
    int cursor = 1;
    PickMarks marks;
    const int marked = PickList(console, kPickMarks, cursor, std::span<const ReportRow>(selection),
                                3, 77, 4, 18, colors.dataPair, colors.dataHighlightPair,
                                kBorderStandard, kNoShadow, kSelectionTitle, marks);
    if (marked == 0) return;
    restoreList = ChosenFiles(selection, marks);
  }
  PaintBackground(session, 21, 1, 25, 80);
  const std::size_t n = restoreList.size();
  if (n == 0) return;

  const std::string confirm =
      Ask(session,
          " Proceed to restore" + NumberText(static_cast<long long>(n)) + " file(s) to path '" +
              path + "' (Y/N)? " + std::string(kInputArrow),
          "?");
  if (UpperCased(confirm) != "Y") return;

  const std::string drive = session.settings.dataDrivePath.substr(0, 2);
  int restored = 0;
  int notFound = 0;
  int notWritten = 0;
  std::size_t r = 0;
  while (r < n) {
    const std::string disk(WithoutTrailingBlanks(ChosenDisk(restoreList[r])));
    bool ready = false;
    while (!ready) {
      PaintBackground(session, 21, 1, 25, 80);
      const std::string answer = Ask(session,
                                     " Place disk " + disk + " in Drive " + drive +
                                         "; press Return when ready or Esc to quit.",
                                     "?");
      if (IsEscape(answer)) break;
      switch (CheckLabel(session, disk)) {
        case LabelCheck::kRightDisk: ready = true; break;
        case LabelCheck::kWrongDisk: console.Warn(); break;
        case LabelCheck::kUnreadable: ReportUnreadable(session); return;
      }
    }
    if (!ready) break;

    RootFiles rootFiles;
    if (CommandFailed(session, rootFiles.Locate(session, ChosenDisk(restoreList[r]), walk))) {
      return;
    }
    if (!rootFiles.readable()) {
      ReportUnreadable(session);
      return;
    }
    do {
      const std::string name(WithoutTrailingBlanks(ChosenFile(restoreList[r])));
      const std::string source = session.settings.dataDrivePath + name;
      PaintBackground(session, 22, 1, 25, 80);
      const std::string notice = "Copying file " + source + " to " + path;
      if (notice.size() < kCopyNoticeLimit) {
        MessageBox(console.screen(), 21, 3, 23, 76, kBorderStandard, colors.dialogPair,
                   kShadowLowerRight, notice);
      }
      console.Present();
      // Only a file the diskette holds in its root, under a plain name: the
      // entry of a folder or archive never leads to a root file of its name,
      // and a stored path never leads the copy elsewhere or out of the target.
      const bool inRoot = IsRootFileName(rootFiles.NameAt(ChosenEntryPos(restoreList[r])));
      bool writeFailed = false;
      if (!inRoot) {
        ++notFound;
      } else if (session.dos.CopyFile(source, path + "\\" + name, &writeFailed) == dos::kOk) {
        ++restored;
      } else if (writeFailed) {
        ++notWritten;
      } else {
        ++notFound;
      }
      ++r;
    } while (r < n && ChosenDisk(restoreList[r]) == ChosenDisk(restoreList[r - 1]));
  }

  session.messageLine = NumberText(restored) + " files restored to path '" + path + "'.";
  if (notFound > 0) session.messageLine += NumberText(notFound) + " files not found on disk(s).";
  if (notWritten > 0) {
    // The target failed (write-protected, full, a drive that takes no
    // files), not the diskette: the user must not go looking for the files.
    console.Warn();
    session.messageLine += NumberText(notWritten) + " files could not be written.";
  }
}

}  // namespace qb
