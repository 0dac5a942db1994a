#include "utilities/utility_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_files.h"
#include "catalog/disk_count.h"
#include "catalog/name_chars.h"
#include "catalog/rebuild_catalog.h"
#include "catalog/rounding.h"
#include "catalog/slot_sort.h"
#include "command/catalog_dialogs.h"
#include "command/catalog_picker.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "command/disk_label.h"
#include "platform/positions.h"
#include "ui/input_dialog.h"

namespace qb {

namespace {

const std::string kArrow(kInputArrow);

std::string CatalogName(const Session& session) {
  return WithoutTrailingBlanks(session.settings.catalogName);
}

void ShowStandBy(Session& session) {
  ShowAtOnce(session, " Building new database.  Please stand by.");
}

// Rebuilds the open catalog with slots slots in place; false (after telling
// the user) when it failed, and then the catalog is the old one, unchanged.
// The lists move in the new file: the index's rows follow them (rows that
// could not are out of date, and the user is told after the command's own
// message).
bool Rebuild(Session& session, int slots) {
  Result<std::vector<CatalogDisk>> before = CatalogFileKeys(session.catalog);
  if (RebuildFailed(session, RebuildCatalog(session.catalog, slots, [&] { ShowStandBy(session); })))
    return false;
  Result<std::vector<CatalogDisk>> after =
      before.ok() ? CatalogFileKeys(session.catalog) : before.error();
  Status rekeyed = after.ok()
                       ? RekeyIndex(session.index, session.catalog, KeyChangesOf(*before, *after))
                       : Status(after.error());
  if (!rekeyed.ok()) {
    session.index.Notice(IndexNotWritten(
        rekeyed.error(), "the disks' rows in it are out of date until they are indexed again"));
  }
  return true;
}

// Asks for a number of disks until the answer is one (0 to 999) that
// accepted allows; none for Esc or Return on an empty field.
template <typename Accept>
std::optional<int> AskDiskCount(Session& session, const std::string& prompt, Accept accepted) {
  for (;;) {
    const Answer answer = Ask(session, prompt, "999");
    if (!answer.entered()) return std::nullopt;
    const std::optional<int> count = ParseDiskCount(answer.text);
    if (count && accepted(*count)) return count;
  }
}

void SortSlots(Session& session, SlotOrder order) {
  if (!CatalogCanChange(session)) return;
  ShowAtOnce(session, "Sorting" + NumberText(session.catalog.capacity()) +
                          " disk names.   Please stand by.");
  CommandFailed(session, SortCatalogSlots(session.catalog, order));
}

}  // namespace

void CompressData(Session& session) {
  if (!CatalogCanChange(session) || !Rebuild(session, session.catalog.capacity())) return;
  session.messageLine = "Database " + CatalogName(session) + " compressed O.K.";
  ShowAtOnce(session, session.messageLine);
  TellIndexNotice(session);
}

void ExpandData(Session& session) {
  if (!CatalogCanChange(session)) return;
  const int capacity = session.catalog.capacity();
  const std::optional<int> count =
      AskDiskCount(session, " Enter the number of disks in the expanded database " + kArrow,
                   [&](int n) { return n >= capacity; });
  if (!count || !Rebuild(session, *count)) return;
  session.messageLine = "Database " + CatalogName(session) + " expanded O.K.";
  ShowAtOnce(session, session.messageLine);
  TellIndexNotice(session);
}

void MakeDatabase(Session& session) {
  std::string name;
  for (;;) {
    const Answer answer =
        Ask(session, " Enter the name of the diskette database " + kArrow, "????????");
    if (!answer.entered()) return;
    const std::string base = UpperCased(answer.text);
    if (const int c = CheckNameChars(base); c != 0) {
      FailCommand(session, "Cannot use " + std::string(1, kForbiddenChars[IndexOf(c)]) +
                               " in a filename.  Please re-enter.");
      ShowAtOnce(session, session.messageLine);
      continue;
    }
    name = base + ".QX7";
    // Only a name a catalog may have: never the scratch file of a rebuild.
    if (std::string why = UnusableCatalogName(name); !why.empty()) {
      FailCommand(session, why + "  Please re-enter.");
      ShowAtOnce(session, session.messageLine);
      continue;
    }
    // A new catalog never takes the place of one the user has.
    if (CatalogFileExists(session.programDir, name)) {
      FailCommand(session, "Database " + name + " already exists.  Please re-enter.");
      ShowAtOnce(session, session.messageLine);
      continue;
    }
    break;
  }
  const std::optional<int> count =
      AskDiskCount(session, " Enter the number of diskettes in the database " + kArrow,
                   [](int) { return true; });
  if (!count) return;
  const Answer confirm = Ask(
      session,
      " Create database '" + name + "' with" + NumberText(*count) + " disks Y/N? " + kArrow, "?");
  if (UpperCased(confirm.text) != "Y") return;
  // The new catalog's message replaces any left by a refused name.
  session.messageLine.clear();
  CreateCatalogReporting(session, name, *count);
}

void SwitchDatabase(Session& session) {
  const std::string name = PickCatalogFile(
      session, ListCatalogFiles(session.programDir, kCatalogExtension), "*.QX7 Files");
  if (name.empty()) return;
  const std::string previous = session.settings.catalogName;
  session.settings.catalogName = name;
  if (std::string reason; !LoadCatalogReporting(session, reason)) {
    // The catalog that was open stays open and keeps its name.
    session.settings.catalogName = previous;
    session.messageLine = reason;
    return;
  }
  session.messageLine = "QUILLBOX is now using database " + name;
  // A second sentence needs the first one ended.
  if (const std::string inUse = InUseNotice(session); !inUse.empty()) {
    session.messageLine += "." + inUse;
  }
}

void SortByDisknames(Session& session) { SortSlots(session, SlotOrder::kByDiskName); }

void SortByFreeSpace(Session& session) { SortSlots(session, SlotOrder::kByFreeSpace); }

void ShowFreeSpace(Session& session) {
  while (PromptForDisk(session)) {
    std::string label;
    const LabelRead read = ReadDriveLabel(session, label);
    const std::int64_t bytes =
        read == LabelRead::kUnreadable
            ? -1
            : session.dos.DriveFreeBytes(session.settings.dataDrivePath.substr(0, 1));
    if (bytes < 0) {
      FailCommand(session, "Disk error; unable to find free space.");
      return;
    }
    const std::string shown =
        read == LabelRead::kLabel ? WithoutTrailingBlanks(label) : "<Unlabeled>";
    // Shown whole, however large the drive.
    const std::int64_t k = DivideHalfEven(bytes, 1024);
    ShowAtOnce(session, "Disk " + shown + " has" + NumberText(k) + "K of free space on it.");
  }
}

}  // namespace qb
