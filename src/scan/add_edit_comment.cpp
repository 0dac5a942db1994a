#include "scan/add_edit_comment.h"

#include <string>
#include <vector>

#include "command/browse_items.h"
#include "command/catalog_dialogs.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

namespace {

// The area the file list covers, saved before and put back after it.
constexpr int kSavedTop = 3;
constexpr int kSavedLeft = 32;
constexpr int kSavedBottom = 19;
constexpr int kSavedRight = 57;

constexpr int kCommentWidth = 63;
// Where the " <C>" mark stands in a FileLine.
constexpr std::size_t kMarkColumn = 12;
constexpr std::string_view kCommentMark = " <C>";

enum class Edit { kStored, kUnchanged, kFailed };

// Asks for the comment of entry and stores it through the entry's own
// position; line is the entry's list line. kFailed when the catalog file
// failed (the command then ends).
Edit EditComment(Session& session, FileEntry& entry, std::string& line) {
  std::string old;
  Answer answer;
  const std::string field(kCommentWidth, '?');
  if (entry.commentPos > 0) {
    Result<std::string> stored = session.catalog.ReadComment(entry.commentPos);
    if (CommandFailed(session, stored)) return Edit::kFailed;
    old = std::move(stored).value();
    answer = Ask(session, " Edit Comment:", field, old);
  } else {
    answer = Ask(session, " Enter Comment:", field);
  }
  // Neither Esc nor an empty field changes anything: a comment is never
  // removed here.
  if (!answer.entered()) return Edit::kUnchanged;

  const std::int32_t oldPos = entry.commentPos;
  std::int32_t newPos = 0;
  if (CommandFailed(
          session, session.catalog.WriteComment(entry.position, oldPos,
                                                static_cast<int>(old.size()), answer.text, newPos)))
    return Edit::kFailed;
  entry.commentPos = newPos;
  if (newPos != oldPos) line.replace(kMarkColumn, kCommentMark.size(), kCommentMark);
  return Edit::kStored;
}

// The file list of one disk until Esc. False when the catalog file failed.
bool EditFilesOf(Session& session, const DiskRecord& disk) {
  Result<std::vector<FileEntry>> read = session.catalog.ReadFileList(disk.listPos, disk.fileCount);
  if (CommandFailed(session, read)) return false;
  std::vector<FileEntry> entries = std::move(read).value();
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const FileEntry& entry : entries) lines.push_back(FileLine(entry));

  int cursor = 1;
  for (;;) {
    PaintBackground(session, 23, 1, 25, 80);
    const int k = PickFileLine(session, kPickSingle, lines, cursor);
    if (k == 0) return true;
    const auto row = static_cast<std::size_t>(k - 1);
    switch (EditComment(session, entries[row], lines[row])) {
      case Edit::kFailed: return false;
      case Edit::kUnchanged: cursor = k; break;
      // After the last file this is one past the list; the list then starts
      // on its last item.
      case Edit::kStored: cursor = k + 1; break;
    }
  }
}

}  // namespace

void AddEditComment(Session& session) {
  if (!CatalogCanChange(session)) return;
  if (!CatalogHasDisks(session)) return;
  const Catalog& catalog = session.catalog;
  std::vector<std::string> diskLines;
  diskLines.reserve(catalog.disks().size());
  for (const DiskRecord& disk : catalog.disks()) diskLines.push_back(DiskLine(disk));

  Screen& screen = session.console.screen();
  int diskCursor = 1;
  for (;;) {
    PaintBackground(session, 23, 1, 25, 80);
    CellBuffer saved;
    GETSCRN(screen, saved, kSavedTop, kSavedLeft, kSavedBottom, kSavedRight);
    const int chosen = PickDiskLine(session, diskLines, diskCursor);
    if (chosen == 0) return;
    diskCursor = chosen;
    const DiskRecord& disk = catalog.disks()[static_cast<std::size_t>(chosen - 1)];
    if (disk.fileCount <= 0) {
      session.console.Warn();
      Ask(session, " The disk you selected has no files.  Press Return (or Esc) to continue.", "?");
      continue;
    }
    if (!EditFilesOf(session, disk)) return;
    PUTSCRN(screen, saved, kSavedTop, kSavedLeft, kSavedBottom, kSavedRight);
  }
}

}  // namespace qb
