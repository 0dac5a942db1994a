#include "platform/shelf_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "platform/dos_codes.h"
#include "platform/drive_backend.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace qb {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

constexpr std::size_t kLabelSize = 11;
constexpr std::string_view kReadError = "Read error";

// Opens a folder for the walk; error gets errno when it cannot. The open
// never waits and, below a shelf folder (noFollow), never passes through a
// symbolic link.
DirHandle OpenFolder(int parent, const char* name, bool noFollow, int& error) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
  UniqueFd fd(::openat(parent, name, flags));
  if (fd.get() < 0) {
    error = errno;
    return nullptr;
  }
  DIR* dir = ::fdopendir(fd.get());
  if (dir == nullptr) {
    error = errno;
    return nullptr;
  }
  fd.release();
  return DirHandle(dir);
}

std::string Joined(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string LeftOutText(const ShelfLeftOut& leftOut) {
  using Why = ShelfLeftOut::Why;
  switch (leftOut.why) {
    case Why::kTooDeep:
      return "not searched: below the depth limit of " + std::to_string(ShelfIndex::kMaxDepth) +
             " folders";
    case Why::kTooMany:
      return "not searched whole: the search looks at no more than " +
             std::to_string(ShelfIndex::kMaxEntries) + " entries";
    case Why::kNotOpened: return "not searched: " + leftOut.detail;
    case Why::kLink: return "not followed: a symbolic link";
    case Why::kDevice: return "not read: a device";
    case Why::kNotRead: return "not read: " + leftOut.detail;
    case Why::kChanging: return "not read: it changed while the shelf was searched";
  }
  return "not read";
}

struct ShelfIndex::Walk {
  struct Frame {
    DirHandle dir;
    std::string path;
    int depth = 0;
  };
  struct Found {
    std::size_t folder = 0;
    ShelfDiskette diskette;
    HostFileStamp stamp;
  };
  struct Missed {
    std::size_t folder = 0;
    ShelfLeftOut leftOut;
    std::optional<FileKey> key;  // of what was left out, when it is known
  };
  // A file that was no diskette when read and had changed just before: it
  // may be an image still being written, told when it changed again before
  // the walk ended.
  struct Unsettled {
    std::size_t folder = 0;
    std::string path;
    HostFileStamp stamp;
  };

  void Miss(std::size_t folder, std::string path, ShelfLeftOut::Why why, std::string detail = {},
            const struct stat* st = nullptr) {
    std::optional<FileKey> key;
    if (st != nullptr) key = FileKey{st->st_dev, st->st_ino};
    missed.push_back({folder, {std::move(path), why, std::move(detail)}, key});
  }
  void Enter(DirHandle dir, std::string path, int depth) {
    struct stat st {};
    if (::fstat(::dirfd(dir.get()), &st) == 0) searched.insert(FileKey{st.st_dev, st.st_ino});
    frames.push_back({std::move(dir), std::move(path), depth});
  }

  std::size_t nextFolder = 0;
  std::vector<Frame> frames;
  std::vector<Found> found;
  std::vector<Missed> missed;
  std::vector<Unsettled> unsettled;
  std::set<FileKey> searched;  // the folders walked
  std::size_t entries = 0;
  bool cut = false;
};

ShelfIndex::ShelfIndex(std::chrono::milliseconds decodeTime) { limits_.time = decodeTime; }
ShelfIndex::~ShelfIndex() = default;

void ShelfIndex::SetFolders(std::vector<std::string> folders) {
  folders_ = std::move(folders);
  walk_.reset();
  diskettes_.clear();
  known_.clear();
  leftOut_.clear();
  indexed_ = false;
  cut_ = false;
}

void ShelfIndex::Start() { walk_ = std::make_unique<Walk>(); }

bool ShelfIndex::Step(std::chrono::steady_clock::duration budget) {
  if (!walk_) return false;
  const auto end = std::chrono::steady_clock::now() + budget;
  do {
    if (!StepOnce()) {
      End();
      return false;
    }
  } while (std::chrono::steady_clock::now() < end);
  return true;
}

std::size_t ShelfIndex::entriesWalked() const { return walk_ ? walk_->entries : 0; }

void ShelfIndex::Finish() {
  while (Step(std::chrono::seconds(1))) {
  }
}

std::vector<std::string> ShelfIndex::PathsOf(const std::string& label) const {
  std::vector<std::string> paths;
  for (const ShelfDiskette& diskette : diskettes_) {
    if (!label.empty() && diskette.label == label) paths.push_back(diskette.path);
  }
  return paths;
}

bool ShelfIndex::StillAsIndexed(const std::string& path) const {
  const auto known = stamps_.find(path);
  struct stat st {};
  return known != stamps_.end() && ::lstat(path.c_str(), &st) == 0 &&
         (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && StampOf(st) == known->second;
}

// One entry of a folder, or the opening of the next shelf folder; false
// once the walk has nothing left.
bool ShelfIndex::StepOnce() {
  using Why = ShelfLeftOut::Why;
  Walk& walk = *walk_;
  if (walk.frames.empty()) {
    if (walk.nextFolder >= folders_.size()) return false;
    const std::size_t folder = walk.nextFolder++;
    const std::string& path = folders_[folder];
    // The shelf folder itself may be a link: the user named it.
    int error = 0;
    DirHandle dir = OpenFolder(AT_FDCWD, path.c_str(), false, error);
    if (dir) {
      walk.Enter(std::move(dir), path, 0);
    } else {
      walk.Miss(folder, path, Why::kNotOpened, std::strerror(error));
    }
    return true;
  }
  Walk::Frame& top = walk.frames.back();
  const std::size_t folder = walk.nextFolder - 1;
  errno = 0;
  const dirent* entry = ::readdir(top.dir.get());
  if (entry == nullptr) {
    // A folder whose listing failed part way was not searched whole.
    if (const int error = errno; error != 0)
      walk.Miss(folder, top.path, Why::kNotOpened, std::strerror(error));
    walk.frames.pop_back();
    return true;
  }
  if (++walk.entries > kMaxEntries) {
    walk.cut = true;
    for (const Walk::Frame& frame : walk.frames) walk.Miss(folder, frame.path, Why::kTooMany);
    for (std::size_t next = walk.nextFolder; next < folders_.size(); ++next)
      walk.Miss(next, folders_[next], Why::kTooMany);
    walk.frames.clear();
    walk.nextFolder = folders_.size();
    return true;
  }
  // ".", ".." and hidden files and folders (a ".volume-label" among them).
  if (entry->d_name[0] == '.') return true;
  const int parent = ::dirfd(top.dir.get());
  std::string path = Joined(top.path, entry->d_name);
  struct stat st {};
  if (::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    // Gone since the folder was read: there is nothing to tell.
    if (error != ENOENT) walk.Miss(folder, std::move(path), Why::kNotRead, std::strerror(error));
    return true;
  }

  if (S_ISDIR(st.st_mode)) {
    int error = 0;
    DirHandle dir = OpenFolder(parent, entry->d_name, true, error);
    if (!dir) {
      if (error != ENOENT)
        walk.Miss(folder, std::move(path), Why::kNotOpened, std::strerror(error), &st);
      return true;
    }
    struct stat labelFile {};
    if (::fstatat(::dirfd(dir.get()), ".volume-label", &labelFile, AT_SYMLINK_NOFOLLOW) == 0) {
      // A diskette folder: what it holds is the diskette's, not the shelf's.
      dir.reset();
      std::string label;
      std::string why;
      const Read read = ReadDiskette(path, true, label, why);
      if (read == Read::kDiskette) {
        walk.found.push_back({folder, {std::move(path), std::move(label)}, StampOf(st)});
      } else if (read == Read::kNotRead) {
        walk.Miss(folder, std::move(path), Why::kNotRead, std::move(why), &st);
      }
      return true;
    }
    if (top.depth >= kMaxDepth) {
      walk.cut = true;
      walk.Miss(folder, std::move(path), Why::kTooDeep, {}, &st);
      return true;
    }
    walk.Enter(std::move(dir), std::move(path), top.depth + 1);
    return true;
  }
  // Only plain files are read: a fifo, socket or device is never opened,
  // and a link could lead anywhere. A link or a block device may stand for
  // a diskette, so it is told.
  if (S_ISLNK(st.st_mode)) {
    walk.Miss(folder, std::move(path), Why::kLink, {}, &st);
  } else if (S_ISBLK(st.st_mode)) {
    walk.Miss(folder, std::move(path), Why::kDevice, {}, &st);
  } else if (S_ISREG(st.st_mode)) {
    StepFile(parent, entry->d_name, std::move(path), st);
  }
  return true;
}

// A plain file below the folder parent: a diskette, no diskette, or a file
// that could not be read.
void ShelfIndex::StepFile(int parent, const char* name, std::string path, const struct stat& st) {
  Walk& walk = *walk_;
  const std::size_t folder = walk.nextFolder - 1;
  const HostFileStamp stamp = StampOf(st);
  if (st.st_size > 0) {
    Known& known = known_[FileKey{st.st_dev, st.st_ino}];
    if (!(known.stamp == stamp)) {
      known = Known{stamp, Read::kNotDiskette, {}, {}};
      // Opened here first, so that a file that cannot be opened is told why.
      const UniqueFd file(::openat(parent, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (file.get() < 0) {
        if (errno != ENOENT) {
          known.read = Read::kNotRead;
          known.why = std::strerror(errno);
        }
      } else {
        known.read = ReadDiskette(path, false, known.label, known.why);
      }
    }
    if (known.read == Read::kDiskette) {
      walk.found.push_back({folder, {std::move(path), known.label}, stamp});
      return;
    }
    if (known.read == Read::kNotRead) {
      walk.Miss(folder, std::move(path), ShelfLeftOut::Why::kNotRead, known.why, &st);
      return;
    }
  }
  if (!IsSettled(stamp)) walk.unsettled.push_back({folder, std::move(path), stamp});
}

// Opens the volume at path as a drive would and reads its label: for an
// image, its boot sector and root directory (an archival or compressed one
// decoded first, under limits_); for a folder, its label file. why gets
// what kept a volume that may be a diskette from being read.
ShelfIndex::Read ShelfIndex::ReadDiskette(const std::string& path, bool folder, std::string& label,
                                          std::string& why) const {
  label.clear();
  why.clear();
  std::unique_ptr<Volume> volume;
  std::string problem;
  const int opened = OpenVolume(path, volume, &problem, &limits_);
  // Gone since it was found, or nothing a drive reads: no diskette.
  if (opened == dos::kNotReady) return Read::kNotDiskette;
  if (opened == dos::kUnknownMedia && (problem.empty() || problem == kArchiveWithoutImage))
    return Read::kNotDiskette;
  if (opened != dos::kOk) {
    why = problem.empty() ? std::string(kReadError) : problem;
    return Read::kNotRead;
  }
  const int rc = volume->ReadLabel(label);
  if (rc != dos::kOk) label.clear();
  // A prompt compares the label's 11 characters as the drive reads them.
  if (label.size() > kLabelSize) label.resize(kLabelSize);
  label = WithoutTrailingBlanks(label);
  // A folder is a diskette even when its label cannot be read; an image
  // only when its root directory can.
  if (folder || rc == dos::kOk || rc == dos::kNoMoreFiles) return Read::kDiskette;
  why = kReadError;
  return Read::kNotRead;
}

void ShelfIndex::End() {
  Walk& walk = *walk_;
  for (const Walk::Unsettled& file : walk.unsettled) {
    struct stat st {};
    if (::lstat(file.path.c_str(), &st) == 0 && !(StampOf(st) == file.stamp))
      walk.Miss(file.folder, file.path, ShelfLeftOut::Why::kChanging, {}, &st);
  }
  std::sort(walk.found.begin(), walk.found.end(), [](const Walk::Found& a, const Walk::Found& b) {
    return a.folder != b.folder ? a.folder < b.folder : a.diskette.path < b.diskette.path;
  });
  std::stable_sort(
      walk.missed.begin(), walk.missed.end(), [](const Walk::Missed& a, const Walk::Missed& b) {
        return a.folder != b.folder ? a.folder < b.folder : a.leftOut.path < b.leftOut.path;
      });
  leftOut_.clear();
  std::set<FileKey> toldKeys;
  std::set<std::string> toldPaths;
  for (Walk::Missed& missed : walk.missed) {
    const ShelfLeftOut::Why why = missed.leftOut.why;
    if (missed.key) {
      // A folder searched by another way was not left out.
      const bool folder =
          why == ShelfLeftOut::Why::kTooDeep || why == ShelfLeftOut::Why::kNotOpened;
      if (folder && walk.searched.count(*missed.key) != 0) continue;
      if (!toldKeys.insert(*missed.key).second) continue;
    } else if (!toldPaths.insert(missed.leftOut.path).second) {
      continue;
    }
    leftOut_.push_back(std::move(missed.leftOut));
  }
  diskettes_.clear();
  stamps_.clear();
  std::set<FileKey> seen;
  for (Walk::Found& found : walk.found) {
    if (!seen.insert(FileKey{found.stamp.device, found.stamp.inode}).second) continue;
    stamps_[found.diskette.path] = found.stamp;
    diskettes_.push_back(std::move(found.diskette));
  }
  cut_ = walk.cut;
  indexed_ = true;
  walk_.reset();
}

}  // namespace qb
