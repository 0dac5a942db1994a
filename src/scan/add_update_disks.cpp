#include "scan/add_update_disks.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "catalog/catalog_format.h"
#include "catalog/rounding.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "command/unreadable_notice.h"
#include "platform/cleanup.h"
#include "scan/directory_walk.h"
#include "scan/label_entry.h"
#include "ui/input_dialog.h"

namespace qb {

namespace {

constexpr std::string_view kAdded = " added to";
constexpr std::string_view kUpdated = " updated in";

// Free bytes in K, halves to even; unknown (-1) when the drive could not
// tell or the figure does not fit the slot's 16 bits.
std::int16_t FreeK(std::int32_t freeBytes) {
  if (freeBytes < 0) return -1;
  const std::int64_t k = DivideHalfEven(freeBytes, 1024);
  return k > std::numeric_limits<std::int16_t>::max() ? std::int16_t{-1}
                                                      : static_cast<std::int16_t>(k);
}

DiskReadOutcome Failed(Session& session, const CatalogResult& result, std::string_view rest) {
  FailCommand(session, result.message + std::string(rest));
  return DiskReadOutcome::kCatalogFailed;
}

// Each new entry takes the comment of the first old entry of the same name
// that has one.
CatalogResult CarryComments(Catalog& catalog, const std::vector<FileEntry>& oldList,
                            const std::vector<std::string>& entries, std::int32_t listPos) {
  std::unordered_map<std::string, std::int32_t> comments;
  for (const FileEntry& old : oldList) {
    if (old.commentPos > 0) comments.emplace(old.fileName, old.commentPos);
  }
  if (comments.empty()) return {};
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto found = comments.find(FixedText(entries[k], kFileNameSize));
    if (found == comments.end()) continue;
    const auto entryPos = static_cast<std::int32_t>(listPos + std::int64_t{kFileEntrySize} *
                                                                  static_cast<std::int64_t>(k));
    if (CatalogResult r = catalog.SetEntryCommentPos(entryPos, found->second); !r.ok()) return r;
  }
  return {};
}

}  // namespace

DiskReadOutcome ReadDiskIntoCatalog(Session& session, const std::string& label,
                                    std::string_view notice, std::vector<std::string>* unreadable) {
  Catalog& catalog = session.catalog;
  const std::string name = WithoutTrailingBlanks(label);
  std::string_view verb = kAdded;
  const auto notDone = [&] { return "  Disk " + name + " not" + std::string(verb) + " database."; };

  // The names that mark free slots: a diskette stored under one would vanish.
  if (label == kEmptySlotName || label == kDeletedSlotName) {
    FailCommand(session, "Disk label " + name + " is reserved; use Label Disk to change it.");
    return DiskReadOutcome::kReservedLabel;
  }
  std::int32_t slotPos = 0;
  if (CatalogResult r = catalog.FindDiskSlot(label, slotPos); !r.ok()) {
    return Failed(session, r, notDone());
  }
  const bool known = slotPos != 0;
  std::vector<FileEntry> oldList;
  int oldCount = 0;
  if (known) {
    verb = kUpdated;
    DiskSlot slot;
    if (CatalogResult r = catalog.ReadDiskSlot(slotPos, slot); !r.ok()) {
      return Failed(session, r, notDone());
    }
    if (CatalogResult r = catalog.ReadFileList(slot.listPos, slot.fileCount, oldList); !r.ok()) {
      return Failed(session, r, notDone());
    }
    oldCount = slot.fileCount;
    if (!session.silentReread) {
      const std::string answer =
          Ask(session,
              " Disk " + name + " exists in the database.  Proceed anyway (Y/N)? " +
                  std::string(kInputArrow),
              "?");
      if (UpperCased(answer) != "Y") return DiskReadOutcome::kDeclined;
    }
  } else {
    if (CatalogResult r = catalog.FindFreeSlot(slotPos); !r.ok()) {
      return Failed(session, r, notDone());
    }
    if (slotPos == 0) {
      session.console.Warn();
      Ask(session, " ERROR -- UNABLE TO ADD DISK -- DATABASE FULL  (Press Return to Continue)",
          "?");
      session.messageLine =
          "Database full; unable to complete update.  Use the Utilities Expand Data function.";
      return DiskReadOutcome::kCatalogFull;
    }
  }

  // The whole list is read before anything is written, so that a diskette
  // the catalog cannot take leaves it as it was. The diskette must be the
  // same before and after: one swapped while it was read would be filed as
  // a mixture of two.
  DisketteMark before;
  if (!ReadDisketteMark(session, before) || before.label != name) {
    ReportDiskReadError(session);
    return DiskReadOutcome::kReadFailed;
  }
  std::vector<std::string> entries;
  std::vector<std::string> places;
  const WalkEnd walked = WalkDirectory(session, session.settings.dataDrivePath,
                                       session.settings.zipFilenames != 0, entries, &places);
  DisketteMark after;
  if (walked == WalkEnd::kReadError || !ReadDisketteMark(session, after) || after != before) {
    ReportDiskReadError(session);
    return DiskReadOutcome::kReadFailed;
  }
  if (walked == WalkEnd::kTooManyEntries) {
    FailCommand(session, "Disk " + name + " holds more than " + std::to_string(kMaxDiskEntries) +
                             " files; not" + std::string(verb) + " database.");
    return DiskReadOutcome::kTooManyEntries;
  }
  const auto count = static_cast<std::int16_t>(entries.size());

  if (oldCount != 0) {
    if (CatalogResult r = catalog.AddDeadEntries(oldCount); !r.ok()) {
      return Failed(session, r, notDone());
    }
  }
  std::int32_t listPos = 0;
  if (CatalogResult r = catalog.AppendFileEntries(entries, listPos); !r.ok()) {
    // The old list is still the diskette's: it is not dead after all.
    if (oldCount != 0) IgnoreCleanupResult(catalog.AddDeadEntries(-oldCount));
    return Failed(session, r, notDone());
  }
  // The comments go onto the new list while nothing points at it yet, and the
  // slot is written last, in one write: whatever fails, the diskette keeps
  // its old list with every comment, or has the new one with them.
  if (known && !oldList.empty()) {
    if (CatalogResult r = CarryComments(catalog, oldList, entries, listPos); !r.ok()) {
      IgnoreCleanupResult(catalog.AddDeadEntries(count - oldCount));
      return Failed(session, r, notDone());
    }
  }
  const std::int16_t freeK =
      FreeK(session.dos.DriveFreeSpace(session.settings.dataDrivePath.substr(0, 1)));
  if (CatalogResult r = catalog.WriteDiskSlot(slotPos, label, listPos, count, freeK); !r.ok()) {
    // The old list stays the diskette's; the entries just appended are dead instead.
    IgnoreCleanupResult(catalog.AddDeadEntries(count - oldCount));
    return Failed(session, r, notDone());
  }
  if (places.empty()) {
    session.messageLine =
        "Disk " + name + std::string(verb) + " database O.K." + std::string(notice);
  } else {
    FailCommand(session,
                UnreadableNotice(" Disk " + name + std::string(verb) + " database; ", places));
    if (unreadable != nullptr) unreadable->insert(unreadable->end(), places.begin(), places.end());
  }
  ShowAtOnce(session, session.messageLine);
  return DiskReadOutcome::kWritten;
}

void AddUpdateDisks(Session& session, const std::function<void()>& redrawStatus) {
  if (!CatalogCanChange(session)) return;
  for (;;) {
    if (!PromptForDisk(session)) return;
    std::string label;
    if (!ReadDataDiskLabel(session, label)) return;
    std::string notice;
    if (label.empty()) {
      const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);
      if (entry.failed) return;
      label = entry.label;
      notice = "; QUILLBOX has put label " + WithoutTrailingBlanks(label) + " on diskette.";
    }
    if (ReadDiskIntoCatalog(session, label, notice) != DiskReadOutcome::kWritten) return;
    if (session.silentReread) return;
    if (CommandFailed(session, session.catalog.Reload())) return;
    if (redrawStatus) redrawStatus();
  }
}

}  // namespace qb
