#include "reading/diskette_read.h"

#include <optional>
#include <utility>

#include "reading/directory_walk.h"
#include "reading/diskette_digests.h"
#include "reading/diskette_mark.h"
#include "reading/diskette_source.h"

namespace qb {

namespace {

constexpr const char* kChangedWhileRead = "The diskette changed while it was read.";

Error Unreadable(const DosServices& dos) {
  return Fail(read_error::kUnreadable, dos.DriveProblem());
}

// Whether the host file, folder or device behind the drive was, all
// through the read, the one stamped before it, unchanged: the volume walked
// is it, an image hashed is it with the bytes its stamp counts, and its
// stamp after the read is the one before. (A folder's stamp is its identity
// alone.)
bool UnchangedThroughout(const HostFileStamp& before, const VolumeIdentity& walked,
                         const std::optional<HostFileStamp>& hashed,
                         const std::optional<ContentDigests>& image,
                         const std::optional<HostFileStamp>& after) {
  if (walked.device != static_cast<std::uint64_t>(before.device) ||
      walked.inode != static_cast<std::uint64_t>(before.inode))
    return false;
  if (hashed && (*hashed != before || (before.regular && image && image->size != before.size)))
    return false;
  return after && *after == before;
}

std::optional<HostFileStamp> StampNow(const std::string& hostPath) {
  HostFileStamp stamp;
  if (ReadHostFileStamp(hostPath, stamp) != 0) return std::nullopt;
  return stamp;
}

}  // namespace

Result<DisketteContents> ReadDiskette(DosServices& dos, const std::string& root,
                                      const ReadingOptions& options, ReadEvents& events,
                                      DriveHold callerHold) {
  const std::string drive = root.substr(0, 1);
  const std::string hostPath = dos.DrivePath(root[0]);
  // The stamp of what is behind the drive before the read opens it: the
  // caller's, taken before it first opened the drive, else one taken now.
  const std::optional<HostFileStamp> stampBefore = options.stampBeforeOpen != nullptr
                                                       ? std::optional(*options.stampBeforeOpen)
                                                       : StampNow(hostPath);
  const bool settled = stampBefore && IsSettled(*stampBefore);
  DisketteContents contents;
  DisketteMark before;
  WalkEnd walked = WalkEnd::kComplete;
  std::optional<HostFileStamp> hashed;
  {
    // One opened volume (the caller's, when it holds the drive already) for
    // the mark, the whole walk, the digests and the free space. A drive
    // that cannot be held is walked as before, opened at every call.
    const DriveHold hold = std::move(callerHold);
    const Result<DriveHold> ownHold = dos.HoldDrive(drive);
    Result<DisketteMark> mark = ReadDisketteMark(dos, root);
    if (!mark.ok() || mark->label != options.label) return Unreadable(dos);
    before = std::move(mark).value();
    walked = WalkDirectory(dos, root, options.archives, contents, events);
    // A list the catalog cannot take is not worth hashing.
    if (walked == WalkEnd::kComplete)
      hashed = TakeDigests(dos, root, hostPath, options.hashes, contents);
    contents.freeBytes = dos.DriveFreeSpace(drive);
    VolumeFacts facts;
    if (dos.DescribeVolume(drive, facts) == 0) contents.source.volume = std::move(facts);
  }
  DescribeSource(hostPath, contents.source);
  // The size of an image file hashed is that of the bytes hashed.
  if (contents.source.kind == DisketteSource::Kind::kImageFile && contents.source.image)
    contents.source.imageSize = contents.source.image->size;
  // What is behind the drive is looked at again after the whole read: an
  // image written to, or another file put in its place, meanwhile would be
  // filed as a mixture of what it held before and after.
  const std::optional<HostFileStamp> stampAfter = StampNow(hostPath);
  if (stampBefore &&
      !UnchangedThroughout(*stampBefore, before.volume, hashed, contents.source.image, stampAfter))
    return Fail(read_error::kUnreadable, kChangedWhileRead);
  // The mark after the walk is read from the drive afresh, unless the
  // settled file's stamp stands for it: a diskette swapped while the held
  // one was walked is seen here.
  bool same = settled;
  if (!same) {
    const Result<DriveHold> hold = dos.HoldDrive(drive);
    const Result<DisketteMark> after = ReadDisketteMark(dos, root);
    same = after.ok() && *after == before;
  }
  if (walked == WalkEnd::kReadError || !same) return Unreadable(dos);
  if (walked == WalkEnd::kTooManyEntries) return Fail(read_error::kTooManyEntries);
  return contents;
}

}  // namespace qb
