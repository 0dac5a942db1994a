// The pieces that the browse lists of Search and View Data share: the item
// texts of disks and files and the one-line window that shows a comment.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "command/session.h"

namespace qb {

// The title that stands over the columns of DiskLine items.
inline constexpr std::string_view kDiskListTitle = " Disk Names    Free  Files";
inline constexpr std::string_view kFileListTitle = "Filenames";

// Lets the user choose one of the DiskLine lines in the list of disks at the
// left of the screen: its number from 1, or 0 after Esc. selection is where
// the cursor starts, and is left on the choice.
int PickDiskLine(Session& session, std::span<std::string> lines, int& selection);
// The same for the FileLine lines of one disk in the list of files at the
// middle of the screen, in the given pick mode (kPickSingle, kPickRestore).
int PickFileLine(Session& session, int mode, std::span<std::string> lines, int& selection);

// "NAME        │ free K │ count": name, free space in K and file count.
std::string DiskLine(const DiskRecord& disk);

// The 12-character file name, then " <C>" when the file has a comment, else
// four blanks.
std::string FileLine(const FileEntry& entry);

// Where the comment window of a comment of length n stands: its inner
// columns on row 22.
struct CommentPlace {
  int left = 0;
  int right = 0;
};
CommentPlace CommentWindowPlace(int length);

// The longest comment the window shows; a longer one is cut, so that the
// window never reaches past the screen's edges.
inline constexpr int kCommentWindowText = 74;

// Draws the "Comment" window on row 22 with the text in it.
void CommentWindow(Session& session, std::string_view text);

}  // namespace qb
