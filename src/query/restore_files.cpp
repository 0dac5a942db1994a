#include "query/restore_files.h"

#include <string>

#include "command/choose_files.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "command/file_table.h"
#include "command/fitted_path.h"
#include "command/root_files.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr std::size_t kPathField = 25;
// A copying notice this long or longer would not fit its box's one line.
constexpr std::size_t kCopyNoticeLimit = 70;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Asks for the target folder until the answer names one; false on Esc or an
// empty answer. A drive path ("a:\work") is upper-cased and goes through the
// drive table; a host path keeps its case, since Linux names are
// case-sensitive.
bool AskTargetPath(Session& session, std::string& path) {
  for (;;) {
    const Answer answer =
        Ask(session, " Please enter complete path name to restore to " + std::string(kInputArrow),
            std::string(kPathField, '?'), {}, kLongAnswer);
    if (!answer.entered()) return false;
    path = answer.text;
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

}  // namespace

void RestoreFiles(Session& session) {
  Console& console = session.console;
  const ColorScheme& colors = session.settings.colors;
  std::string path;
  if (!AskTargetPath(session, path)) return;

  const ReportTable restoreList = ChooseFiles(
      session, {"Use the space bar to Select/Deselect files to restore to path '" + path + "'.",
                " Proceed to restore", " file(s) to path '" + path + "' (Y/N)? "});
  const std::size_t n = restoreList.size();
  if (n == 0) return;

  int restored = 0;
  int notFound = 0;
  int notWritten = 0;
  // Why the target took no file, when it tells: write-protected, or a
  // sentence of the drive's (a damaged diskette).
  bool writeProtected = false;
  std::string whyNotWritten;
  int ownFiles = 0;  // the program's own files, never written over
  std::size_t r = 0;
  while (r < n) {
    const std::string disk(WithoutTrailingBlanks(ChosenDisk(restoreList[r])));
    std::string label;
    const DiskStep step = AskForDisk(session, disk, label);
    if (step == DiskStep::kUnreadable) return;
    if (step == DiskStep::kEsc) break;

    RootFiles rootFiles;
    if (CommandFailed(session, rootFiles.Locate(session, ChosenDisk(restoreList[r])))) {
      return;
    }
    if (!rootFiles.readable()) {
      ReportDiskReadError(session);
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
      int writeFailure = dos::kOk;
      if (!inRoot) {
        ++notFound;
      } else if (session.dos.CopyFile(source, path + "\\" + name, &writeFailure) == dos::kOk) {
        ++restored;
      } else if (!session.dos.RefusedOwnFile().empty()) {
        ++ownFiles;
      } else if (writeFailure != dos::kOk) {
        ++notWritten;
        writeProtected = writeProtected || writeFailure == dos::kWriteProtected;
        if (whyNotWritten.empty()) whyNotWritten = session.dos.DriveProblem();
      } else {
        ++notFound;
      }
      ++r;
    } while (r < n && ChosenDisk(restoreList[r]) == ChosenDisk(restoreList[r - 1]));
  }

  // The path may be a host path of up to 255 characters.
  session.messageLine = FitPathInMessage(path, [&](std::string_view shown) {
    std::string line =
        NumberText(restored) + " files restored to path '" + std::string(shown) + "'.";
    if (notFound > 0) line += NumberText(notFound) + " files not found on disk(s).";
    // The target failed (write-protected, full, a drive that takes no
    // files), not the diskette: the user must not go looking for the files.
    // Each reason is a sentence of its own, the target's failure first.
    if (notWritten > 0) {
      line += NumberText(notWritten) + " files could not be written";
      if (!whyNotWritten.empty()) {
        line += ". " + whyNotWritten;
      } else {
        line += writeProtected ? ": disk is write protected." : ".";
      }
    }
    if (ownFiles > 0) line += NumberText(ownFiles) + " files not written: QuillBox's own files.";
    return line;
  });
  if (notWritten > 0 || ownFiles > 0) console.Warn();
}

}  // namespace qb
