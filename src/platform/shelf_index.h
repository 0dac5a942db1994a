// The labels of the diskettes on a shelf: folders, searched recursively,
// of diskette images (every kind a drive takes) and diskette folders (a
// folder holding ".volume-label"). The walk runs a slice at a time, so that
// the program can take keys between slices; nothing on the shelf can make
// it wait (fifos and devices are passed by), lead it out of the shelf
// (symbolic links are not followed) or run it for ever (the depth and the
// number of entries are bounded). Every place that could hold a diskette
// and was not looked into is kept, with why, so that it can be told.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_file_stamp.h"
#include "platform/image_decoder.h"

namespace qb {

struct ShelfDiskette {
  std::string path;   // the shelf folder as given, then the names below it
  std::string label;  // without trailing blanks; empty when it has none
  bool operator==(const ShelfDiskette&) const = default;
};

// A place below the shelf folders (or a shelf folder itself) that the walk
// did not look into, or a file it could not read: a diskette may lie there
// that the shelf does not list. Hidden names, fifos, sockets and character
// devices hold no diskette of the shelf's and are never such a place.
struct ShelfLeftOut {
  enum class Why {
    kTooDeep,    // a folder below the depth limit
    kTooMany,    // a folder not searched whole: the walk's entries ran out
    kNotOpened,  // a folder that could not be opened or listed (detail: why)
    kLink,       // a symbolic link, never followed
    kDevice,     // a block device, read only when named itself
    kNotRead,    // a file that could not be read (detail: why)
    kChanging,   // not a diskette when read, and changed before the walk ended
  };
  std::string path;
  Why why = Why::kNotRead;
  std::string detail;
  bool operator==(const ShelfLeftOut&) const = default;
};

// Why the place was left out, as a message shows it after its path
// ("not searched: below the depth limit of 24 folders").
std::string LeftOutText(const ShelfLeftOut& leftOut);

class ShelfIndex {
 public:
  // Folders below a shelf folder are searched this deep, and a walk looks at
  // no more entries than this in all; what lies beyond is left out.
  static constexpr int kMaxDepth = 24;
  static constexpr std::size_t kMaxEntries = 200'000;
  // The decoding of one archival or compressed image may take this long
  // (its label is all the shelf needs; a well-formed diskette image takes
  // milliseconds).
  static constexpr std::chrono::milliseconds kDecodeTime{2'000};

  // decodeTime: the decoding limit of one image, for a walk that reads what
  // a drive would read in its own time.
  explicit ShelfIndex(std::chrono::milliseconds decodeTime = kDecodeTime);
  ~ShelfIndex();
  ShelfIndex(const ShelfIndex&) = delete;
  ShelfIndex& operator=(const ShelfIndex&) = delete;

  // The shelf folders, in the order given; the index is forgotten.
  void SetFolders(std::vector<std::string> folders);
  const std::vector<std::string>& folders() const { return folders_; }

  // Starts a new walk of every folder; the result of the last whole walk
  // stays until this one ends. What was learnt of a file that has not
  // changed since (the same inode, size and times) is not read again.
  void Start();
  // Walks on for about budget; true while more remains.
  bool Step(std::chrono::steady_clock::duration budget);
  // Runs the walk begun to its end.
  void Finish();
  bool walking() const { return walk_ != nullptr; }
  // The entries the walk begun has looked at so far; 0 when none is begun.
  std::size_t entriesWalked() const;
  // A whole walk has ended since SetFolders.
  bool indexed() const { return indexed_; }

  // The diskettes the last whole walk found, in path order (the shelf
  // folders in their order, the paths in each by their bytes). A diskette
  // reached twice (the same file through two shelf folders, or a hard
  // link) is listed once, at its first path.
  const std::vector<ShelfDiskette>& diskettes() const { return diskettes_; }
  // The paths of the diskettes labelled label (without trailing blanks).
  std::vector<std::string> PathsOf(const std::string& label) const;
  // The diskette at path is still the one the last whole walk read there:
  // the same file or folder, and a file unchanged since.
  bool StillAsIndexed(const std::string& path) const;
  // The last whole walk stopped at kMaxDepth or kMaxEntries somewhere.
  bool cut() const { return cut_; }
  // What the last whole walk left out, in the diskettes' path order; a place
  // reached twice is listed once, and a folder too deep by one way that was
  // searched by another is not listed.
  const std::vector<ShelfLeftOut>& leftOut() const { return leftOut_; }

 private:
  struct Walk;
  // What reading a volume's label told of it.
  enum class Read { kDiskette, kNotDiskette, kNotRead };
  // What was learnt of a file: whether it is a diskette, and its label, or
  // why it could not be read.
  struct Known {
    HostFileStamp stamp;
    Read read = Read::kNotDiskette;
    std::string label;
    std::string why;  // when not read
  };
  using FileKey = std::pair<dev_t, ino_t>;

  bool StepOnce();
  void StepFile(int parent, const char* name, std::string path, const struct stat& st);
  Read ReadDiskette(const std::string& path, bool folder, std::string& label,
                    std::string& why) const;
  void End();

  std::vector<std::string> folders_;
  std::unique_ptr<Walk> walk_;
  std::vector<ShelfDiskette> diskettes_;
  std::vector<ShelfLeftOut> leftOut_;
  std::map<std::string, HostFileStamp> stamps_;  // of the diskettes, by path
  std::map<FileKey, Known> known_;
  DecodeLimits limits_;
  bool indexed_ = false;
  bool cut_ = false;
};

}  // namespace qb
