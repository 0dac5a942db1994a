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

void EraseComment(Session& session) { PaintBackground(session, 21, 1, 24, 80); }

// Shows the comment at commentPos, if any.
CatalogResult ShowComment(Session& session, std::int32_t commentPos) {
  if (commentPos <= 0) return {};
  std::string text;
  if (CatalogResult r = session.catalog.ReadComment(commentPos, text); !r.ok()) return r;
  CommentWindow(session, text);
  return {};
}

// The first file after file c (1-based) that matches in the mode; 0 when none.
CatalogResult NextMatch(Session& session, const std::vector<FileEntry>& files, int c,
                        BrowseMode mode, std::string_view argument, int& found) {
  found = 0;
  for (int k = c + 1; k <= static_cast<int>(files.size()); ++k) {
    const FileEntry& entry = files[static_cast<std::size_t>(k - 1)];
    if (mode == BrowseMode::kFilename) {
      if (SSRCH(argument, WithoutTrailingBlanks(entry.fileName))) {
        found = k;
        return {};
      }
    } else if (entry.commentPos > 0) {
      std::string text;
      if (CatalogResult r = session.catalog.ReadComment(entry.commentPos, text); !r.ok()) return r;
      if (SSRCH(argument, text)) {
        found = k;
        return {};
      }
    }
  }
  return {};
}

}  // namespace

CatalogResult FileBrowser(Session& session, int diskRow, int selection, BrowseMode mode,
                          std::string_view argument, int firstMatch) {
  if (diskRow < 1 || diskRow > session.catalog.usedCount()) return {};
  const DiskRecord& disk = session.catalog.disks()[static_cast<std::size_t>(diskRow - 1)];
  std::vector<FileEntry> files;
  if (CatalogResult r = session.catalog.ReadFileList(disk.listPos, disk.fileCount, files); !r.ok())
    return r;
  std::vector<std::string> lines;
  lines.reserve(files.size());
  for (const FileEntry& entry : files) lines.push_back(FileLine(entry));

  for (;;) {
    const int chosen = PickFileLine(session, kPickRestore, lines, selection);
    EraseComment(session);
    if (chosen == 0) return {};
    const int c = chosen;
    selection = c;
    const FileEntry& file = files[static_cast<std::size_t>(c - 1)];
    switch (mode) {
      case BrowseMode::kView:
      case BrowseMode::kDiskname:
        if (CatalogResult r = ShowComment(session, file.commentPos); !r.ok()) return r;
        break;
      case BrowseMode::kFilename:
      case BrowseMode::kComment: {
        // In a Comment search a file without a comment keeps the cursor.
        if (mode == BrowseMode::kComment && file.commentPos <= 0) break;
        if (mode == BrowseMode::kFilename) {
          if (CatalogResult r = ShowComment(session, file.commentPos); !r.ok()) return r;
        }
        int next = 0;
        if (CatalogResult r = NextMatch(session, files, c, mode, argument, next); !r.ok()) return r;
        if (next == 0) {
          selection = firstMatch;
          EraseComment(session);
        } else {
          selection = next;
          if (mode == BrowseMode::kComment) {
            EraseComment(session);
            const FileEntry& match = files[static_cast<std::size_t>(next - 1)];
            if (CatalogResult r = ShowComment(session, match.commentPos); !r.ok()) return r;
          }
        }
        break;
      }
    }
  }
}

}  // namespace qb
