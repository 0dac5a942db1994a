#include "platform/shelf_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/dos_codes.h"
#include "platform/drive_backend.h"
#include "platform/text.h"

namespace qb {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

constexpr std::size_t kLabelSize = 11;

// Opens a folder for the walk. The open never waits and, below a shelf
// folder (noFollow), never passes through a symbolic link.
DirHandle OpenFolder(int parent, const char* name, bool noFollow) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
  const int fd = ::openat(parent, name, flags);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) ::close(fd);
  return DirHandle(dir);
}

std::string Joined(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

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
  std::size_t nextFolder = 0;
  std::vector<Frame> frames;
  std::vector<Found> found;
  std::size_t entries = 0;
  bool cut = false;
};

ShelfIndex::ShelfIndex() { limits_.time = kDecodeTime; }
ShelfIndex::~ShelfIndex() = default;

void ShelfIndex::SetFolders(std::vector<std::string> folders) {
  folders_ = std::move(folders);
  walk_.reset();
  diskettes_.clear();
  known_.clear();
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
  Walk& walk = *walk_;
  if (walk.frames.empty()) {
    if (walk.nextFolder >= folders_.size()) return false;
    const std::string& folder = folders_[walk.nextFolder++];
    // The shelf folder itself may be a link: the user named it.
    if (DirHandle dir = OpenFolder(AT_FDCWD, folder.c_str(), false)) {
      walk.frames.push_back({std::move(dir), folder, 0});
    }
    return true;
  }
  Walk::Frame& top = walk.frames.back();
  const dirent* entry = ::readdir(top.dir.get());
  if (entry == nullptr) {
    walk.frames.pop_back();
    return true;
  }
  if (++walk.entries > kMaxEntries) {
    walk.cut = true;
    walk.frames.clear();
    walk.nextFolder = folders_.size();
    return true;
  }
  // ".", ".." and hidden files and folders (a ".volume-label" among them).
  if (entry->d_name[0] == '.') return true;
  const int parent = ::dirfd(top.dir.get());
  struct stat st {};
  if (::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  const std::string path = Joined(top.path, entry->d_name);
  const std::size_t folder = walk.nextFolder - 1;
  const HostFileStamp stamp = StampOf(st);

  if (S_ISDIR(st.st_mode)) {
    DirHandle dir = OpenFolder(parent, entry->d_name, true);
    if (!dir) return true;
    struct stat labelFile {};
    if (::fstatat(::dirfd(dir.get()), ".volume-label", &labelFile, AT_SYMLINK_NOFOLLOW) == 0) {
      // A diskette folder: what it holds is the diskette's, not the shelf's.
      dir.reset();
      Walk::Found found{folder, {path, {}}, stamp};
      bool diskette = false;
      ReadDiskette(path, true, found.diskette.label, diskette);
      if (diskette) walk.found.push_back(std::move(found));
      return true;
    }
    if (top.depth >= kMaxDepth) {
      walk.cut = true;
      return true;
    }
    const int depth = top.depth + 1;
    walk.frames.push_back({std::move(dir), path, depth});
    return true;
  }
  // Only plain files: a fifo, socket or device is never opened, and a link
  // could lead anywhere.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return true;
  Known& known = known_[FileKey{st.st_dev, st.st_ino}];
  if (!(known.stamp == stamp)) {
    known = Known{stamp, false, {}};
    ReadDiskette(path, false, known.label, known.diskette);
  }
  if (known.diskette) walk.found.push_back({folder, {path, known.label}, stamp});
  return true;
}

// Opens the volume at path as a drive would and reads its label: for an
// image, its boot sector and root directory (an archival or compressed one
// decoded first, under limits_); for a folder, its label file.
void ShelfIndex::ReadDiskette(const std::string& path, bool folder, std::string& label,
                              bool& diskette) const {
  label.clear();
  diskette = false;
  std::unique_ptr<Volume> volume;
  if (OpenVolume(path, volume, nullptr, &limits_) != dos::kOk) return;
  const int rc = volume->ReadLabel(label);
  if (rc != dos::kOk) label.clear();
  // A folder is a diskette even when its label cannot be read; an image
  // only when its root directory can.
  diskette = folder || rc == dos::kOk || rc == dos::kNoMoreFiles;
  // A prompt compares the label's 11 characters as the drive reads them.
  if (label.size() > kLabelSize) label.resize(kLabelSize);
  label = WithoutTrailingBlanks(label);
}

void ShelfIndex::End() {
  Walk& walk = *walk_;
  std::sort(walk.found.begin(), walk.found.end(), [](const Walk::Found& a, const Walk::Found& b) {
    return a.folder != b.folder ? a.folder < b.folder : a.diskette.path < b.diskette.path;
  });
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
