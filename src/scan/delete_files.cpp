#include "scan/delete_files.h"

#include <span>
#include <string>

#include "catalog/catalog_dialogs.h"
#include "catalog/command_failure.h"
#include "catalog/command_io.h"
#include "catalog/file_table.h"
#include "catalog/root_files.h"
#include "scan/add_update_disks.h"
#include "scan/directory_walk.h"
#include "scan/disk_label.h"
#include "scan/unreadable_notice.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr std::string_view kSelectionTitle =
    "Filename     Disk         Filename     Disk         Filename     Disk    ";

// The re-reads ask nothing while the command runs.
class SilentReread {
 public:
  explicit SilentReread(Session& session) : session_(session) { session_.silentReread = true; }
  ~SilentReread() { session_.silentReread = false; }
  SilentReread(const SilentReread&) = delete;
  SilentReread& operator=(const SilentReread&) = delete;

 private:
  Session& session_;
};

// The files the user marks and confirms, as sorted keys; empty when none.
ReportTable ChooseFiles(Session& session) {
  const ColorScheme& colors = session.settings.colors;
  Console& console = session.console;
  ReportTable chosen;
  {
    ReportTable selection;
    if (CommandFailed(session, BuildFileTable(session, selection))) return {};
    PaintBackground(session, 21, 1, 25, 80);
    MessageBox(console.screen(), 21, 4, 24, 75, kBorderDouble, colors.dialogPair, kShadowLowerRight,
               "Use the Space Bar to Select/Deselect file(s) to delete from QUILLBOX database '" +
                   WithoutTrailingBlanks(session.settings.catalogName) + "'.");
    int cursor = 1;
    PickMarks marks;
    const int marked = PickList(console, kPickMarks, cursor, std::span<const ReportRow>(selection),
                                3, 77, 4, 18, colors.dataPair, colors.dataHighlightPair,
                                kBorderStandard, kNoShadow, kSelectionTitle, marks);
    if (marked == 0) return {};
    chosen = ChosenFiles(selection, marks);
  }
  PaintBackground(session, 21, 1, 25, 80);
  if (chosen.empty()) return {};
  const std::string answer =
      Ask(session,
          " Do you really want to delete" + NumberText(static_cast<long long>(chosen.size())) +
              " file(s) (Y/N)? " + std::string(kInputArrow),
          "?");
  if (UpperCased(answer) != "Y") return {};
  return chosen;
}

enum class DiskStep { kReady, kEsc, kUnreadable };

// Asks for the diskette named disk until the one in the drive carries that
// label; label receives it as read (11 characters).
DiskStep AskForDisk(Session& session, const std::string& disk, std::string& label) {
  const std::string drive = session.settings.dataDrivePath.substr(0, 2);
  for (;;) {
    PaintBackground(session, 21, 1, 25, 80);
    const std::string answer = Ask(
        session,
        " Place disk " + disk + " in Drive " + drive + "; press Return when ready or Esc to quit.",
        "?");
    if (IsEscape(answer)) return DiskStep::kEsc;
    if (!ReadDataDiskLabel(session, label)) return DiskStep::kUnreadable;
    // A diskette without a label is never the one asked for.
    if (!label.empty() && WithoutTrailingBlanks(label) == disk) return DiskStep::kReady;
    session.console.Warn();
  }
}

}  // namespace

void DeleteFiles(Session& session) {
  if (!CatalogCanChange(session)) return;
  if (!CatalogHasDisks(session)) return;
  if (!FileSelectionFits(session)) return;
  const ReportTable chosen = ChooseFiles(session);
  if (chosen.empty()) return;

  const SilentReread silent(session);
  int deleted = 0;
  int notFound = 0;
  int failed = 0;
  std::string partlyRead;  // the first disk whose re-read missed places, and those places
  std::vector<std::string> unread;
  std::size_t k = 0;
  bool ended = false;
  while (k < chosen.size() && !ended) {
    const std::string disk = WithoutTrailingBlanks(ChosenDisk(chosen[k]));
    std::string label;
    const DiskStep step = AskForDisk(session, disk, label);
    if (step == DiskStep::kEsc) break;
    if (step == DiskStep::kUnreadable) {
      // The diskettes already done stay changed in the catalog file; the
      // table must show them so. The read error's message stays.
      session.catalog.Reload();
      return;
    }
    RootFiles rootFiles;
    const CatalogResult located = rootFiles.Locate(session, ChosenDisk(chosen[k]), WalkDataDisk);
    if (!located.ok() || !rootFiles.readable()) {
      // As when a label cannot be read: the diskettes already done stay
      // changed, and the table must show them so.
      session.catalog.Reload();
      if (!CommandFailed(session, located)) ReportDiskReadError(session);
      return;
    }
    do {
      // Only a file the diskette holds in its root, under a plain name: the
      // entry of a folder or archive never leads to a root file of its name.
      const std::string name = rootFiles.NameAt(ChosenEntryPos(chosen[k]));
      const int result = IsRootFileName(name)
                             ? session.dos.DeleteFile(session.settings.dataDrivePath + name)
                             : dos::kFileNotFound;
      if (result == dos::kOk) {
        ++deleted;
      } else if (result >= dos::kWriteProtected) {
        // The diskette or drive failed (write-protected, a write fault):
        // not a file that is not there.
        ++failed;
      } else {
        ++notFound;
      }
      ++k;
    } while (k < chosen.size() && ChosenDisk(chosen[k]) == ChosenDisk(chosen[k - 1]));
    // A re-read that fails has said why; the command ends with its message.
    if (ReadDiskIntoCatalog(session, label, {}, &unread) != DiskReadOutcome::kWritten) ended = true;
    if (partlyRead.empty() && !unread.empty()) partlyRead = disk;
  }

  const std::string reread = session.messageLine;
  if (CommandFailed(session, session.catalog.Reload())) return;
  if (ended) {
    session.messageLine = reread;
    return;
  }
  session.messageLine = NumberText(deleted) + " file(s) deleted.";
  if (notFound > 0) session.messageLine += NumberText(notFound) + " files not found on disk(s).";
  if (failed > 0) {
    session.console.Warn();
    session.messageLine += NumberText(failed) + " file(s) not deleted: disk error.";
  }
  if (!unread.empty()) {
    session.messageLine =
        UnreadableNotice(session.messageLine + " Disk " + partlyRead + ": ", unread);
  }
}

}  // namespace qb
