/*
 * Builds the item texts of the disk and file browse lists, opens those lists in fixed frames at
 * the left and middle of the screen, and places and draws the one-row comment window.
 */
#include "command/browse_items.h"

#include "catalog/rounding.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace qb {

namespace {
constexpr char kBar = '\xB3';  // │
constexpr int kCommentRow = 22;
}  // namespace

std::string DiskLine(const DiskRecord& disk) {
  return disk.diskName + " " + kBar + " " + disk.freeText + "K " + kBar + " " +
         std::to_string(disk.fileCount);
}

int PickDiskLine(Session& session, std::span<std::string> lines, int& selection) {
  PickMarks marks;
  return PickList(session.console, kPickSingle, selection, lines,
                  DataListFrame(session.settings.colors,
                                {.top = 4, .left = 4, .bottom = 17, .right = 29}, kDiskListTitle),
                  marks);
}

int PickFileLine(Session& session, int mode, std::span<std::string> lines, int& selection) {
  PickMarks marks;
  return PickList(session.console, mode, selection, lines,
                  DataListFrame(session.settings.colors,
                                {.top = 4, .left = 38, .bottom = 17, .right = 52}, kFileListTitle),
                  marks);
}

std::string FileLine(const FileEntry& entry) {
  // Both suffixes are four characters, so every file line keeps one width.
  return entry.fileName + (entry.commentPos > 0 ? " <C>" : "    ");
}

CommentPlace CommentWindowPlace(int length) {
  // Centres the window: length 5 gives (80 - 5) / 2 - 1 = 36.5, rounded half to even to 36; right
  // would be 42, below 36 + 14, so it becomes 50.
  const int left = static_cast<int>(RoundHalfEven((80.0 - length) / 2.0 - 1.0));
  int right = left + length + 1;
  if (right < left + 14) right = left + 14;
  return {left, right};
}

void CommentWindow(Session& session, std::string_view text) {
  // Cut first so the place is computed from the shown length; a 74-character comment gives left 2
  // and right 77.
  text = text.substr(0, kCommentWindowText);
  const CommentPlace place = CommentWindowPlace(static_cast<int>(text.size()));
  const ColorPair colors = session.settings.colors.dialogPair;
  Screen& screen = session.console.screen();
  WINDMAN(screen, kCommentRow, place.left, kCommentRow, place.right, kBorderStandard, colors,
          kShadowLowerRight, 0, "Comment");
  WriteText(screen, text, kCommentRow, place.left + 1, colors.attribute());
}

}  // namespace qb
