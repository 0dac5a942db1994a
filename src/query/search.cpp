#include "query/search.h"

#include <string>
#include <vector>

#include "catalog/catalog_format.h"
#include "command/browse_items.h"
#include "command/command_failure.h"
#include "command/command_io.h"
#include "query/file_browser.h"
#include "query/ssrch.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

namespace {

constexpr char kGrave = '`';

// A disk where the argument occurs, and its first matching file (1-based;
// 0 in a Diskname search).
struct FoundDisk {
  int row = 0;
  int firstMatch = 0;
};

std::string Prompt(SearchKind kind) {
  const char* what = kind == SearchKind::kFilename   ? "filename"
                     : kind == SearchKind::kDiskname ? "diskname"
                                                     : "comment";
  return std::string(" Enter the ") + what + " (or fragment thereof) to search for " +
         std::string(kInputArrow);
}

// The notice boxes of the searches, on the right of the disk list.
void Notice(Session& session, int left, int right, std::string_view text) {
  MessageBox(session.console.screen(), 15, left, 19, right, kBorderStandard,
             session.settings.colors.dialogPair, kShadowLowerRight, text);
}

void EraseNotices(Session& session) { PaintBackground(session, 15, 49, 20, 79); }

// The first file of the disk whose searched text matches; 0 when none.
// An entry that has a comment: its number in the list (from 1) and where
// the comment lies.
struct Commented {
  int entry;
  std::int32_t commentPos;
};

// commented is scratch space, kept from disk to disk so that a scan of the
// catalog allocates next to nothing.
Result<int> FirstMatch(Session& session, const DiskRecord& disk, SearchKind kind,
                       SearchFragment& fragment, std::vector<Commented>& commented) {
  QB_TRY_ASSIGN(const std::string_view list,
                session.catalog.ViewFileList(disk.listPos, disk.fileCount));
  if (kind == SearchKind::kFilename) return fragment.FirstNameIn(list);
  // The view holds only until the comments are read.
  commented.clear();
  const int entries = static_cast<int>(list.size() / kFileEntrySize);
  for (int k = 0; k < entries; ++k) {
    const std::int32_t commentPos =
        GetInt32(list.data() + static_cast<std::size_t>(k) * kFileEntrySize + kFileNameSize);
    if (commentPos > 0) commented.push_back({k + 1, commentPos});
  }
  for (const Commented& c : commented) {
    QB_TRY_ASSIGN(const std::string_view text, session.catalog.ViewComment(c.commentPos));
    if (fragment.In(text)) return c.entry;
  }
  return 0;
}

Status Scan(Session& session, SearchKind kind, const std::string& argument,
            std::vector<FoundDisk>& found) {
  found.clear();
  SearchFragment fragment(argument);
  std::vector<Commented> commented;
  const std::vector<DiskRecord>& disks = session.catalog.disks();
  for (std::size_t d = 0; d < disks.size(); ++d) {
    const int row = static_cast<int>(d) + 1;
    if (kind == SearchKind::kDiskname) {
      if (fragment.In(WithoutTrailingBlanks(disks[d].diskName))) found.push_back({row, 0});
      continue;
    }
    QB_TRY_ASSIGN(const int match, FirstMatch(session, disks[d], kind, fragment, commented));
    if (match > 0) found.push_back({row, match});
  }
  return Ok();
}

// The found-disks list and the file lists opened from it, until Esc.
Status ResultDialogue(Session& session, SearchKind kind, const std::string& argument,
                      const std::vector<FoundDisk>& found) {
  int selection = 1;
  for (;;) {
    PaintBackground(session, 23, 1, 25, 80);
    Notice(session, 50, 76,
           "Search argument " + std::string(1, kGrave) + argument + "' was found on" +
               NumberText(static_cast<long long>(found.size())) + " disk(s).");
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (const FoundDisk& disk : found)
      lines.push_back(DiskLine(session.catalog.disks()[static_cast<std::size_t>(disk.row - 1)]));
    const int chosen = PickDiskLine(session, lines, selection);
    if (chosen == 0) return Ok();
    selection = chosen;
    EraseNotices(session);
    const FoundDisk& disk = found[static_cast<std::size_t>(chosen - 1)];
    if (session.catalog.disks()[static_cast<std::size_t>(disk.row - 1)].fileCount <= 0) continue;
    int start = 1;
    BrowseMode mode = BrowseMode::kDiskname;
    if (kind != SearchKind::kDiskname) {
      start = disk.firstMatch;
      mode = kind == SearchKind::kFilename ? BrowseMode::kFilename : BrowseMode::kComment;
      Notice(session, 56, 77, "Enter or Space will auto-select next matching file.");
    }
    QB_TRY(FileBrowser(session, disk.row, start, mode, argument, disk.firstMatch));
  }
}

}  // namespace

void Search(Session& session, SearchKind kind) {
  const std::string field(kind == SearchKind::kComment ? 18 : 11, '?');
  std::vector<FoundDisk> found;
  for (;;) {
    const Answer answer = Ask(session, Prompt(kind), field);
    if (!answer.entered()) return;
    const std::string argument = UpperCased(answer.text);

    if (kind != SearchKind::kDiskname) {
      Notice(session, 50, 76, "Searching for text " + std::string(1, kGrave) + argument + "'.....");
      session.console.Present();
    }
    const Status scanned = Scan(session, kind, argument, found);
    if (kind != SearchKind::kDiskname) EraseNotices(session);
    if (CommandFailed(session, scanned)) return;

    if (found.empty()) {
      const Answer again =
          Ask(session, " Your search argument was not found.  Press Return to continue.", "?");
      if (again.escaped()) return;
      continue;
    }
    CommandFailed(session, ResultDialogue(session, kind, argument, found));
    return;
  }
}

}  // namespace qb
