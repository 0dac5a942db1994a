/*
 * Shows one disk's file list from the catalog in a pick list until Esc, and clears the comment
 * area after every pick. Depending on the mode, a pick shows a file's comment. In the searches it
 * also moves the cursor on to the next matching file, wrapping back to the disk's first match.
 */
#include "query/file_browser.h"

#include <string>
#include <vector>

#include "command/browse_items.h"
#include "command/command_io.h"
#include "query/ssrch.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

namespace {

// Rows 21 to 24, across all 80 columns, hold the comment window; painting the background there
// clears it.
void EraseComment(Session& session) { PaintBackground(session, 21, 1, 24, 80); }

// Shows the comment at commentPos, if any.
Status ShowComment(Session& session, std::int32_t commentPos) {
  if (commentPos <= 0) return Ok();
  QB_TRY_ASSIGN(const std::string text, session.catalog.ReadComment(commentPos));
  CommentWindow(session, text);
  return Ok();
}

// The first file after file c (1-based) that matches in the mode; 0 when none.
Result<int> NextMatch(Session& session, const std::vector<FileEntry>& files, int c, BrowseMode mode,
                      std::string_view argument) {
  // Only looks forward from c; wrapping is left to the caller through firstMatch.
  for (int k = c + 1; k <= static_cast<int>(files.size()); ++k) {
    const FileEntry& entry = files[static_cast<std::size_t>(k - 1)];
    if (mode == BrowseMode::kFilename) {
      // Trailing blanks of the stored name are dropped before the match.
      if (SSRCH(argument, WithoutTrailingBlanks(entry.fileName))) return k;
    } else if (entry.commentPos > 0) {
      QB_TRY_ASSIGN(const std::string_view text, session.catalog.ViewComment(entry.commentPos));
      if (SSRCH(argument, text)) return k;
    }
  }
  return 0;
}

}  // namespace

Status FileBrowser(Session& session, int diskRow, int selection, BrowseMode mode,
                   std::string_view argument, int firstMatch) {
  // A row outside the catalog's used disks shows nothing and is not an error.
  if (diskRow < 1 || diskRow > session.catalog.usedCount()) return Ok();
  const DiskRecord& disk = session.catalog.disks()[static_cast<std::size_t>(diskRow - 1)];
  QB_TRY_ASSIGN(const std::vector<FileEntry> files,
                session.catalog.ReadFileList(disk.listPos, disk.fileCount));
  std::vector<std::string> lines;
  lines.reserve(files.size());
  for (const FileEntry& entry : files) lines.push_back(FileLine(entry));

  for (;;) {
    const int chosen = PickFileLine(session, kPickRestore, lines, selection);
    EraseComment(session);
    // 0 means Esc; the comment area has already been cleared by then.
    if (chosen == 0) return Ok();
    const int c = chosen;
    selection = c;
    const FileEntry& file = files[static_cast<std::size_t>(c - 1)];
    switch (mode) {
      case BrowseMode::kView:
      case BrowseMode::kDiskname: QB_TRY(ShowComment(session, file.commentPos)); break;
      case BrowseMode::kFilename:
      case BrowseMode::kComment: {
        // In a Comment search a file without a comment keeps the cursor.
        if (mode == BrowseMode::kComment && file.commentPos <= 0) break;
        if (mode == BrowseMode::kFilename) QB_TRY(ShowComment(session, file.commentPos));
        QB_TRY_ASSIGN(const int next, NextMatch(session, files, c, mode, argument));
        if (next == 0) {
          // No match after c: the cursor goes back to the disk's first match. For example, with
          // matches 3 and 7, choosing 7 returns to 3.
          selection = firstMatch;
          EraseComment(session);
        } else {
          selection = next;
          // In a Comment search, the comment shown is the next match's, not the chosen file's.
          if (mode == BrowseMode::kComment) {
            EraseComment(session);
            const FileEntry& match = files[static_cast<std::size_t>(next - 1)];
            QB_TRY(ShowComment(session, match.commentPos));
          }
        }
        break;
      }
    }
  }
}

}  // namespace qb
