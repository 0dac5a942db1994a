#include "command/shelf.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "command/command_io.h"
#include "command/disk_name.h"
#include "command/session.h"
#include "platform/short_names.h"
#include "ui/input_dialog.h"
#include "ui/message_box.h"
#include "ui/window.h"

namespace qb {

namespace {

// How long the index is built between two looks for a key.
constexpr std::chrono::milliseconds kIndexSlice{10};
// Paths in the note are cut from the left to no less than this.
constexpr std::size_t kShortestPath = 12;
constexpr std::string_view kCut = "...";
constexpr std::string_view kShelfCut =
    "The shelf is too large or too deep to be searched whole; what lies beyond was left out.";
// The main screen's message box: its line width, and the lines it shows
// (one more than its three when the text needs it).
constexpr int kBoxLine = kMessageBoxRight - kMessageBoxLeft - 2;
constexpr std::size_t kBoxLines = 4;
// The note of the shelf's diskette: a box whose one line lies on row 21,
// between the main screen's message box (and its shadow) and the dialog box.
constexpr Rect kNoteBox{.top = 20, .left = 3, .bottom = 22, .right = 76};
// The most characters its line takes: a text that filled the box's whole
// line would still be broken before its last word.
constexpr auto kNoteWidth = static_cast<std::size_t>(kNoteBox.right - kNoteBox.left - 3);
constexpr std::string_view kNoteHead = "From the shelf: ";

// A host path as the screen can show it: UTF-8 in code page 437, and any
// byte that is not a printable character as "?".
std::string ShownPath(const std::string& path) {
  const std::optional<std::string> cp437 = HostNameToCp437(path);
  std::string shown = cp437.value_or(path);
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127 || (code >= 128 && !cp437)) c = '?';
  }
  return shown;
}

// The last width characters of path, "..." before them when it is cut.
std::string PathTail(const std::string& path, std::size_t width) {
  if (path.size() <= width) return path;
  return std::string(kCut) + path.substr(path.size() - (width - kCut.size()));
}

// A box whose one line lies on row 21, between the main screen's message box
// (and its shadow) and the dialog box, shown while a prompt waits; the
// cells under it come back when it goes.
class ShelfNote {
 public:
  explicit ShelfNote(Session& session) : session_(session) {}
  ~ShelfNote() {
    if (shown_) RestoreCells(session_.console.screen(), under_, Footprint());
  }
  ShelfNote(const ShelfNote&) = delete;
  ShelfNote& operator=(const ShelfNote&) = delete;

  void Show(std::string_view text) {
    Screen& screen = session_.console.screen();
    if (!shown_) SaveCells(screen, under_, Footprint());
    shown_ = true;
    MessageBox(screen, kNoteBox, kBorderStandard, session_.settings.colors.dialogPair, kNoShadow,
               text.substr(0, kNoteWidth));
  }

 private:
  // The frame of the box lies one column outside its rectangle.
  static Rect Footprint() {
    return {kNoteBox.top, kNoteBox.left - 1, kNoteBox.bottom, kNoteBox.right + 1};
  }

  Session& session_;
  bool shown_ = false;
  CellBuffer under_;
};

// Sets the idle work of the console for as long as it lives.
class IdleWork {
 public:
  IdleWork(Console& console, std::function<bool()> work) : console_(console) {
    console_.SetIdleWork(std::move(work));
  }
  ~IdleWork() { console_.SetIdleWork(nullptr); }
  IdleWork(const IdleWork&) = delete;
  IdleWork& operator=(const IdleWork&) = delete;

 private:
  Console& console_;
};

}  // namespace

void Shelf::Lend(DosServices& dos, char drive, const std::string& path) {
  if (lentDrive_ != drive) {
    PutBack(dos);
    lentDrive_ = drive;
    ownPath_ = dos.DrivePath(drive);
  }
  lentPath_ = path;
  dos.MapDrive(drive, path);
}

void Shelf::PutBack(DosServices& dos) {
  if (lentDrive_ == 0) return;
  dos.MapDrive(lentDrive_, std::move(ownPath_));
  lentDrive_ = 0;
  ownPath_.clear();
  lentPath_.clear();
}

bool Shelf::TakeBackIfChanged(DosServices& dos) {
  if (lentPath_.empty() || index_.StillAsIndexed(lentPath_)) return false;
  PutBack(dos);
  index_.Start();
  return true;
}

std::vector<std::string> Shelf::PathsOf(const std::string& disk) const {
  std::vector<std::string> paths;
  if (disk.empty()) return paths;
  for (const ShelfDiskette& diskette : index_.diskettes()) {
    if (diskette.label.empty() ? NameGivesDisk(diskette.path, disk) : diskette.label == disk)
      paths.push_back(diskette.path);
  }
  return paths;
}

void Shelf::NoteTwice(const std::string& disk, const std::vector<std::string>& paths) {
  if (!twiceDisk_.empty()) return;
  twiceDisk_ = disk;
  twicePaths_ = paths;
}

std::string Shelf::TakeNote(const std::string& message) {
  if (index_.cut() && !cutTold_) {
    cutTold_ = true;
    twiceDisk_.clear();
    twicePaths_.clear();
    return (message.empty() ? "" : message + " ") + std::string(kShelfCut);
  }
  if (twiceDisk_.empty()) return message;
  const std::string disk = std::exchange(twiceDisk_, {});
  const std::vector<std::string> paths = std::exchange(twicePaths_, {});
  const std::string head = (message.empty() ? "" : message + " ") + "Disk " + disk +
                           " is on the shelf" + NumberText(static_cast<long long>(paths.size())) +
                           " times: ";
  const std::string more =
      paths.size() > 2 ? " and" + NumberText(static_cast<long long>(paths.size() - 2)) + " more."
                       : ".";
  // The two first paths, each cut from the left until the whole message
  // fits the box (four lines of it); the shortest cut if nothing fits.
  std::string text;
  for (auto width = static_cast<std::size_t>(kBoxLine - 2);; --width) {
    text = head + PathTail(ShownPath(paths[0]), width) + ", " +
           PathTail(ShownPath(paths[1]), width) + more;
    if (WrapLines(text, kBoxLine).size() <= kBoxLines || width <= kShortestPath) break;
  }
  return text;
}

void EndShelfUse(Session& session) {
  Shelf& shelf = session.shelf;
  shelf.PutBack(session.dos);
  session.messageLine = shelf.TakeNote(session.messageLine);
}

ShelfAnswer AskBesideShelf(Session& session, const std::string& prompt,
                           const std::string& lentPath) {
  ShelfIndex& index = session.shelf.index();
  ShelfNote note(session);
  if (!lentPath.empty()) {
    note.Show(std::string(kNoteHead) +
              PathTail(ShownPath(lentPath), kNoteWidth - kNoteHead.size()));
  }
  bool returned = false;
  for (;;) {
    std::function<bool()> work;
    if (index.walking()) {
      work = [&] {
        const bool more = index.Step(kIndexSlice);
        // A Return waits: the search shows that it goes on.
        if (returned && more) {
          note.Show(
              "Searching the shelf:" + NumberText(static_cast<long long>(index.entriesWalked())) +
              " entries so far; Esc stops the wait.");
        }
        return more;
      };
    }
    const IdleWork idle(session.console, std::move(work));
    const Answer answer = Ask(session, prompt, "?");
    if (answer.kind == AnswerKind::kWorkDone) {
      return returned ? ShelfAnswer::kReturn : ShelfAnswer::kIndexed;
    }
    if (answer.escaped()) return ShelfAnswer::kEsc;
    if (!index.walking()) return ShelfAnswer::kReturn;
    // Return before the shelf is searched: the diskette asked for may be
    // on it, so the answer waits for the index.
    returned = true;
  }
}

}  // namespace qb
