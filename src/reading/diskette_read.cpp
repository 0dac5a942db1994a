#include "reading/diskette_read.h"

#include <utility>

#include "reading/directory_walk.h"
#include "reading/diskette_digests.h"
#include "reading/diskette_mark.h"
#include "reading/diskette_source.h"

namespace qb {

namespace {

Error Unreadable(const DosServices& dos) {
  return Fail(read_error::kUnreadable, dos.DriveProblem());
}

}  // namespace

Result<DisketteContents> ReadDiskette(DosServices& dos, const std::string& root,
                                      const ReadingOptions& options, ReadEvents& events,
                                      DriveHold callerHold) {
  const std::string drive = root.substr(0, 1);
  const HostFileStamp* stampBeforeOpen = options.stampBeforeOpen;
  const bool settled = stampBeforeOpen != nullptr && IsSettled(*stampBeforeOpen);
  DisketteContents contents;
  DisketteMark before;
  WalkEnd walked = WalkEnd::kComplete;
  {
    // One opened volume (the caller's, when it holds the drive already) for
    // the mark, the whole walk and the free space. A drive that cannot be
    // held is walked as before, opened at every call.
    const DriveHold hold = std::move(callerHold);
    const Result<DriveHold> ownHold = dos.HoldDrive(drive);
    Result<DisketteMark> mark = ReadDisketteMark(dos, root);
    if (!mark.ok() || mark->label != options.label) return Unreadable(dos);
    before = std::move(mark).value();
    walked = WalkDirectory(dos, root, options.archives, contents, events);
    if (walked != WalkEnd::kReadError)
      TakeDigests(dos, root, dos.DrivePath(root[0]), options.hashes, contents);
    contents.freeBytes = dos.DriveFreeSpace(drive);
    VolumeFacts facts;
    if (dos.DescribeVolume(drive, facts) == 0) contents.source.volume = std::move(facts);
  }
  // The mark after the walk is read from the drive afresh: a diskette
  // swapped while the held one was walked is seen here.
  bool same = false;
  HostFileStamp stampAfter;
  if (settled && ReadHostFileStamp(dos.DrivePath(root[0]), stampAfter) == 0 &&
      stampAfter == *stampBeforeOpen) {
    same = true;
  } else {
    const Result<DriveHold> hold = dos.HoldDrive(drive);
    const Result<DisketteMark> after = ReadDisketteMark(dos, root);
    same = after.ok() && *after == before;
  }
  if (walked == WalkEnd::kReadError || !same) return Unreadable(dos);
  if (walked == WalkEnd::kTooManyEntries) return Fail(read_error::kTooManyEntries);
  DescribeSource(dos.DrivePath(root[0]), contents.source);
  return contents;
}

}  // namespace qb
