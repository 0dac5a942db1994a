#include "scan/delete_files.h"

#include <string>

#include "catalog/catalog_format.h"
#include "command/choose_files.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "command/file_table.h"
#include "command/root_files.h"
#include "command/unreadable_notice.h"
#include "platform/cleanup.h"
#include "scan/add_update_disks.h"

namespace qb {

namespace {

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

}  // namespace

void DeleteFiles(Session& session) {
  if (!CatalogCanChange(session)) return;
  const ReportTable chosen =
      ChooseFiles(session, {"Use the Space Bar to Select/Deselect file(s) to delete from QUILLBOX "
                            "database '" +
                                WithoutTrailingBlanks(session.settings.catalogName) + "'.",
                            " Do you really want to delete", " file(s) (Y/N)? "});
  if (chosen.empty()) return;

  const SilentReread silent(session);
  int deleted = 0;
  int notFound = 0;
  int failed = 0;
  // Why files were not deleted, when the drive tells: write-protected, or
  // a sentence of its own (a damaged diskette).
  bool writeProtected = false;
  std::string whyFailed;
  int ownFiles = 0;        // the program's own files, never deleted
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
      IgnoreCleanupResult(session.catalog.Reload());
      return;
    }
    RootFiles rootFiles;
    const Status located = rootFiles.Locate(session, ChosenDisk(chosen[k]));
    if (!located.ok() || !rootFiles.readable()) {
      // As when a label cannot be read: the diskettes already done stay
      // changed, and the table must show them so.
      IgnoreCleanupResult(session.catalog.Reload());
      if (!CommandFailed(session, located)) ReportDiskReadError(session);
      return;
    }
    do {
      // Only a file the diskette holds in its root, under a plain name: the
      // entry of a folder or archive never leads to a root file of its name.
      const std::string name = rootFiles.NameAt(ChosenEntryPos(chosen[k]));
      const bool inRoot = IsRootFileName(name);
      const int result = inRoot ? session.dos.DeleteFile(session.settings.dataDrivePath + name)
                                : dos::kFileNotFound;
      if (result == dos::kOk) {
        ++deleted;
      } else if (inRoot && !session.dos.RefusedOwnFile().empty()) {
        ++ownFiles;
      } else if (result >= dos::kWriteProtected) {
        // The diskette or drive failed (write-protected, a write fault):
        // not a file that is not there.
        ++failed;
        writeProtected = writeProtected || result == dos::kWriteProtected;
        if (whyFailed.empty()) whyFailed = session.dos.DriveProblem();
      } else {
        ++notFound;
      }
      ++k;
    } while (k < chosen.size() && ChosenDisk(chosen[k]) == ChosenDisk(chosen[k - 1]));
    // A re-read that fails has said why; the command ends with its message.
    // A diskette known by its file name keeps no label: it is read again
    // under the disk's name.
    if (ReadDiskIntoCatalog(session, FixedText(disk, kDiskNameSize), {}, &unread, label.empty()) !=
        DiskReadOutcome::kWritten) {
      ended = true;
    }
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
  // Each reason a file stayed is a sentence of its own, the diskette's first.
  if (failed > 0 || ownFiles > 0) session.console.Warn();
  if (failed > 0) {
    session.messageLine += NumberText(failed) + " file(s) not deleted";
    if (!whyFailed.empty()) {
      session.messageLine += ". " + whyFailed;
    } else {
      session.messageLine += writeProtected ? ": disk is write protected." : ": disk error.";
    }
  }
  if (ownFiles > 0) {
    session.messageLine += NumberText(ownFiles) + " file(s) not deleted: QuillBox's own files.";
  }
  if (!unread.empty()) {
    session.messageLine =
        UnreadableNotice(session.messageLine + " Disk " + partlyRead + ": ", unread);
  }
}

}  // namespace qb
