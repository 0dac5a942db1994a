/*
 * Reads the diskette in the data drive into the catalog under a label, either adding a new disk or
 * updating a known one, then indexes it and reports on the message line. ReadDiskIntoCatalog
 * checks the label, finds the disk's place, asks before overwriting, reads the whole diskette,
 * makes room in the index, stores and indexes. It returns an outcome that tells the caller how far
 * it got. AddUpdateDisks repeats this for each diskette: prompt, read or ask for a label, store,
 * reload the catalog and redraw the status, stopping at the first outcome other than kWritten.
 */
#include "scan/add_update_disks.h"

#include <sys/stat.h>

#include <vector>

#include "catalog/catalog_format.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "command/disk_store.h"
#include "command/extracting_notice.h"
#include "command/unreadable_notice.h"
#include "reading/directory_walk.h"
#include "scan/label_entry.h"
#include "ui/input_dialog.h"

namespace qb {

namespace {

constexpr std::string_view kAdded = " added to";
constexpr std::string_view kUpdated = " updated in";

// Fails the command with the error's message followed by rest, and reports the catalog as failed.
DiskReadOutcome Failed(Session& session, const Error& error, std::string_view rest) {
  FailCommand(session, error.message + std::string(rest));
  return DiskReadOutcome::kCatalogFailed;
}

// Whether the drive reads an image file, whose bytes are at hand for its
// digests; a folder can be any size, and every sector of a real diskette
// takes a minute to read.
bool ReadsImageFile(const Session& session) {
  const std::string& root = session.settings.dataDrivePath;
  // With no data drive path there is no drive letter to look up.
  if (root.empty()) return false;
  struct stat st {};
  // A regular file behind the drive means an image; a folder or device gives false.
  return ::stat(session.dos.DrivePath(root[0]).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DiskReadOutcome ReadDiskIntoCatalog(Session& session, const std::string& label,
                                    std::string_view notice, std::vector<std::string>* unreadable,
                                    bool unlabelled) {
  Catalog& catalog = session.catalog;
  const std::string name = WithoutTrailingBlanks(label);
  std::string_view verb = kAdded;
  // The verb is captured by reference, so a failure reports "added to" or "updated in" according
  // to what was known when it happened.
  const auto notDone = [&] { return "  Disk " + name + " not" + std::string(verb) + " database."; };

  // The names that mark free slots: a diskette stored under one would vanish.
  if (label == kEmptySlotName || label == kDeletedSlotName) {
    FailCommand(session, "Disk label " + name + " is reserved; use Label Disk to change it.");
    return DiskReadOutcome::kReservedLabel;
  }
  Result<DiskPlace> found = FindDiskPlace(catalog, label);
  if (!found) return Failed(session, found.error(), notDone());
  DiskPlace place = std::move(found).value();
  if (place.known) verb = kUpdated;
  Result<std::vector<FileEntry>> oldList = ReadOldList(catalog, place);
  if (!oldList) return Failed(session, oldList.error(), notDone());
  place.oldList = std::move(oldList).value();
  if (place.known) {
    verb = kUpdated;
    // With silentReread, a known disk is updated without asking.
    if (!session.silentReread) {
      const Answer answer =
          Ask(session,
              " Disk " + name + " exists in the database.  Proceed anyway (Y/N)? " +
                  std::string(kInputArrow),
              "?");
      // Any answer other than y or Y declines.
      if (UpperCased(answer.text) != "Y") return DiskReadOutcome::kDeclined;
    }
  } else if (place.slotPos == 0) {
    session.console.Warn();
    Ask(session, " ERROR -- UNABLE TO ADD DISK -- DATABASE FULL  (Press Return to Continue)", "?");
    session.messageLine =
        "Database full; unable to complete update.  Use the Utilities Expand Data function.";
    return DiskReadOutcome::kCatalogFull;
  }

  // The whole list is read before anything is written, so that a diskette
  // the catalog cannot take leaves it as it was.
  ReadingOptions options;
  // A diskette known by its file name carries no label.
  options.label = unlabelled ? std::string() : name;
  // Archives are looked into only when the zipFilenames setting is non-zero.
  options.archives = session.settings.zipFilenames != 0;
  options.hashes = ReadsImageFile(session);
  ExtractingNotice extracting(session);
  const Result<DisketteContents> read =
      ReadDiskette(session.dos, session.settings.dataDrivePath, options, extracting);
  if (!read.ok()) {
    // Too many entries gets its own message, naming the limit; every other read error goes to
    // ReportDiskReadError.
    if (read.error().code == read_error::kTooManyEntries) {
      FailCommand(session, "Disk " + name + " holds more than " + std::to_string(kMaxDiskEntries) +
                               " files; not" + std::string(verb) + " database.");
      return DiskReadOutcome::kTooManyEntries;
    }
    ReportDiskReadError(session);
    return DiskReadOutcome::kReadFailed;
  }
  const DisketteContents& contents = read.value();
  // Both the key the list would take and the key its place holds now are needed before the index
  // is asked to make way for it.
  Result<CatalogDisk> next = NextListKey(catalog, label, contents);
  if (!next) return Failed(session, next.error(), notDone());
  Result<std::optional<CatalogDisk>> now = PlaceListKey(catalog, place);
  if (!now) return Failed(session, now.error(), notDone());
  // The index is asked before anything is stored, so a refusal leaves the catalog unwritten.
  if (Status clear = ClearWayForList(session.index, catalog, *next, *now); !clear.ok()) {
    FailCommand(session, "Disk " + name + " not" + std::string(verb) +
                             " database: " + clear.error().message + ".");
    return DiskReadOutcome::kIndexRefused;
  }
  // This is the first write to the catalog.
  Result<DiskSlot> stored = StoreDiskette(catalog, place, label, contents);
  if (!stored) return Failed(session, stored.error(), notDone());
  // An indexing failure does not undo the store: the disk stays written, and the index records a
  // notice that it is out of date.
  if (Result<std::vector<std::string>> indexed =
          IndexDiskette(session.index, catalog, RowsOf(StoredListKey(*stored, contents), contents));
      !indexed.ok()) {
    session.index.Notice(IndexNotWritten(
        indexed.error(), "disk " + name + " is out of date in it until it is indexed again"));
  }
  const std::vector<std::string>& places = contents.unreadable;
  const std::size_t onBad = FilesOnBadSectors(contents);
  // For a clean read, this gives "Disk NAME added to database O.K." followed by the notice.
  std::string told =
      places.empty()
          ? "Disk " + name + std::string(verb) + " database O.K." + std::string(notice)
          : UnreadableNotice(" Disk " + name + std::string(verb) + " database; ", places);
  // Files on bad sectors are told after the rest, as one more clause (the
  // sentence's own full stop goes, "O.K." keeps its own).
  if (onBad > 0) {
    // "O.K." keeps its final dot and gains "; …"; any other sentence drops its dot before the
    // clause is added.
    if (told.back() == '.' && !told.ends_with("O.K.")) told.pop_back();
    told += "; " + BadSectorFilesText(onBad) + ".";
  }
  // Unreadable places or files on bad sectors turn the report into a failed command, and the
  // places are added to the caller's list when one is given.
  if (places.empty() && onBad == 0) {
    session.messageLine = std::move(told);
  } else {
    FailCommand(session, std::move(told));
    if (unreadable != nullptr) unreadable->insert(unreadable->end(), places.begin(), places.end());
  }
  TellIndexNotice(session);
  ShowAtOnce(session, session.messageLine);
  // kWritten is returned even with unreadable places, because the disk is now in the catalog.
  return DiskReadOutcome::kWritten;
}

void AddUpdateDisks(Session& session, const std::function<void()>& redrawStatus) {
  if (!CatalogCanChange(session)) return;
  for (;;) {
    if (!PromptForNextDisk(session)) return;
    std::string label;
    if (!ReadDataDiskLabel(session, label)) return;
    std::string notice;
    // An empty label means the diskette has none; the user enters one, and the notice says the
    // label was put on the diskette.
    if (label.empty()) {
      const LabelEntry entry = EnterDiskLabel(session, kNoLabelPrompt);
      if (entry.failed) return;
      label = entry.label;
      notice = "; QUILLBOX has put label " + WithoutTrailingBlanks(label) + " on diskette.";
    }
    // Any outcome other than kWritten ends the loop, including a declined overwrite.
    if (ReadDiskIntoCatalog(session, label, notice) != DiskReadOutcome::kWritten) return;
    // A silent reread handles a single diskette.
    if (session.silentReread) return;
    // The catalog is read back before the next diskette; a failure here ends the command.
    if (CommandFailed(session, session.catalog.Reload())) return;
    if (redrawStatus) redrawStatus();
  }
}

}  // namespace qb
