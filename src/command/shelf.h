// The shelf of diskettes as the disk prompts use it: the user's folders of
// diskette images and diskette folders, from which the program puts the
// diskette a prompt asks for into the data drive itself, as the user would
// re-point the drive. The user still presses Return, and the label is
// checked as always.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shelf_index.h"

namespace qb {

class DosServices;
struct Session;

class Shelf {
 public:
  // The shelf folders; none: the prompts are as without a shelf.
  void SetFolders(std::vector<std::string> folders) { index_.SetFolders(std::move(folders)); }
  bool inUse() const { return !index_.folders().empty(); }
  ShelfIndex& index() { return index_; }
  const ShelfIndex& index() const { return index_; }

  // Puts the shelf diskette at path into drive, remembering the drive's
  // own mapping.
  void Lend(DosServices& dos, char drive, const std::string& path);
  // Gives the drive that holds a shelf diskette its own mapping back.
  void PutBack(DosServices& dos);
  // The path of the shelf diskette in a drive; empty when none is.
  const std::string& lentPath() const { return lentPath_; }
  // True when the shelf diskette in a drive is no longer the one the index
  // read at its path (replaced, changed or removed since it was put in):
  // the drive then has its own mapping back, and a new index is begun.
  bool TakeBackIfChanged(DosServices& dos);

  // The paths of the diskettes the last whole walk found that are the disk
  // named disk (without trailing blanks): labelled so, or without a label
  // and named so by their file or folder name (NameGivesDisk).
  std::vector<std::string> PathsOf(const std::string& disk) const;

  // The shelf diskettes Add/Update has read in this run.
  void MarkRead(const std::string& path) { read_.insert(path); }
  bool WasRead(const std::string& path) const { return read_.count(path) != 0; }

  // Remembers that disk lies on the shelf at several paths, for the message
  // after the command (the first such disk of a command).
  void NoteTwice(const std::string& disk, const std::vector<std::string>& paths);
  // message with what the user should know of the shelf after a command:
  // where a diskette asked for lies more than once (fitted after message
  // into the message box), and, once in a run, that the shelf could not be
  // searched whole. The note is forgotten.
  std::string TakeNote(const std::string& message);

 private:
  ShelfIndex index_;
  char lentDrive_ = 0;
  std::string ownPath_;
  std::string lentPath_;
  std::set<std::string> read_;
  std::string twiceDisk_;
  std::vector<std::string> twicePaths_;
  bool cutTold_ = false;
};

// The text a prompt gains when the diskette it asks for is in the drive
// from the shelf.
inline constexpr std::string_view kFoundOnShelf = " (found on the shelf)";

// After every command: the drive gets its own mapping back, and the
// messageLine gains where a diskette asked for lies on the shelf more than
// once, fitted to the message box.
void EndShelfUse(Session& session);

// How a question asked beside the shelf's index ended.
enum class ShelfAnswer { kReturn, kEsc, kIndexed };

// Asks prompt with a one-character field. While the shelf's index is being
// built, it is built between keys: kIndexed when it ends while the question
// waits (ask again with what it found). A Return typed before then waits for
// the index, keys still taken (Esc ends the wait), and is kReturn once the
// index is complete; a box above the dialog box shows meanwhile how far the
// search has come. With lentPath (the shelf's diskette in the drive), that
// box shows its path while the question waits, cut from the left to fit.
// The cells under the box come back before the answer is returned.
ShelfAnswer AskBesideShelf(Session& session, const std::string& prompt,
                           const std::string& lentPath);

}  // namespace qb
