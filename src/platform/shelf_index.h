// The labels of the diskettes on a shelf: folders, searched recursively,
// of diskette images (every kind a drive takes) and diskette folders (a
// folder holding ".volume-label"). The walk runs a slice at a time, so that
// the program can take keys between slices; nothing on the shelf can make
// it wait (fifos and devices are passed by), lead it out of the shelf
// (symbolic links are not followed) or run it for ever (the depth and the
// number of entries are bounded).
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

  ShelfIndex();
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

 private:
  struct Walk;
  // What was learnt of a file: whether it is a diskette, and its label.
  struct Known {
    HostFileStamp stamp;
    bool diskette = false;
    std::string label;
  };
  using FileKey = std::pair<dev_t, ino_t>;

  bool StepOnce();
  void ReadDiskette(const std::string& path, bool folder, std::string& label, bool& diskette) const;
  void End();

  std::vector<std::string> folders_;
  std::unique_ptr<Walk> walk_;
  std::vector<ShelfDiskette> diskettes_;
  std::map<std::string, HostFileStamp> stamps_;  // of the diskettes, by path
  std::map<FileKey, Known> known_;
  DecodeLimits limits_;
  bool indexed_ = false;
  bool cut_ = false;
};

}  // namespace qb
