#include "platform/fat_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cleanup.h"
#include "platform/decoded_image.h"
#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"

namespace qb {

namespace {
// A missing image is an empty drive.
int OpenErrorCode(int err) {
  return (err == ENOENT || err == ENOTDIR) ? dos::kNotReady : DosCodeFromErrno(err);
}

// The write-protect tab of an image file: its mode has no write bit at all.
bool ImageModeWriteProtected(unsigned mode) { return (mode & 0222) == 0; }
}  // namespace

void FatDevice::ForgetDiskette() {
  decoded_.reset();
  size_ = 0;
  base_ = 0;
  window_ = UINT64_MAX;
  writable_ = false;
  readOnly_ = false;
  blockDevice_ = false;
  layout_ = SectorLayout{};
  bad_ = BadSectorList();
  searched_ = {};
  direct_.reset();
  directTried_ = false;
}

int FatDevice::Open(const std::string& path, bool writable) {
  IgnoreCleanupResult(file_.Close());
  ForgetDiskette();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return OpenErrorCode(errno);
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return dos::kGeneralFailure;
  if (writable) {
    // Root may open a file without write bits; the tab must still hold.
    if (S_ISREG(st.st_mode) && ImageModeWriteProtected(st.st_mode)) return dos::kWriteProtected;
    const int err = file_.Open(path, File::Mode::kReadWrite, true, File::Kind::kImage);
    if (err == EACCES || err == EROFS || err == EPERM || err == ETXTBSY)
      return dos::kWriteProtected;
    if (err == File::kWrongKind) return dos::kGeneralFailure;
    if (err != 0) return OpenErrorCode(err);
    writable_ = true;
  } else if (const int err = file_.Open(path, File::Mode::kRead, true, File::Kind::kImage)) {
    return err == File::kWrongKind ? dos::kGeneralFailure : OpenErrorCode(err);
  }
  // lseek finds the size of a block device as well as of a file.
  const off_t end = ::lseek(file_.fd(), 0, SEEK_END);
  struct stat opened {};
  if (end < 0 || ::fstat(file_.fd(), &opened) != 0) {
    const int err = errno;
    IgnoreCleanupResult(file_.Close());
    return OpenErrorCode(err);
  }
  // The open does not wait for a medium: a drive without one has no size.
  if (end == 0 && S_ISBLK(st.st_mode)) {
    IgnoreCleanupResult(file_.Close());
    return dos::kNotReady;
  }
  hostDevice_ = opened.st_dev;
  hostInode_ = opened.st_ino;
  size_ = static_cast<std::uint64_t>(end);
  path_ = path;
  // An image file that fails a read fails on the host's disk, not on the
  // diskette it copies: only a drive's failures are searched for bad
  // sectors (and a file standing in for one in the tests).
  blockDevice_ = S_ISBLK(opened.st_mode) || MediumFaultsArmed();
  return 0;
}

void FatDevice::OpenDecoded(std::shared_ptr<const DecodedImage> image, std::uint64_t hostDevice,
                            std::uint64_t hostInode) {
  IgnoreCleanupResult(file_.Close());
  ForgetDiskette();
  path_.clear();
  readOnly_ = true;  // nothing to write the sectors back to
  hostDevice_ = hostDevice;
  hostInode_ = hostInode;
  if (image == nullptr) return;
  size_ = image->size();
  layout_ = image->layout();
  // The filler anywhere in it (the sectors are in memory, and looking at
  // each costs next to nothing), and what the image marks. The filler comes
  // first: a sector read with a data error that holds it is the filler all
  // the same, and reads fail on it.
  bad_ = BadSectorList(layout_.sectorBytes);
  FillerScan(bad_).Update(image->bytes().data(), image->bytes().size());
  for (const std::uint32_t s : image->missingSectors()) {
    bad_.Add(std::uint64_t{s} * layout_.sectorBytes, BadSectorCause::kMissing);
  }
  for (const std::uint32_t s : image->dataErrorSectors()) {
    bad_.Add(std::uint64_t{s} * layout_.sectorBytes, BadSectorCause::kDataError);
  }
  decoded_ = std::move(image);
}

int FatDevice::MakeWritable() {
  if (readOnly_) return dos::kWriteProtected;
  if (writable_) return 0;
  if (!file_.isOpen()) return dos::kNotReady;
  struct stat before {};
  if (::fstat(file_.fd(), &before) != 0) return dos::kGeneralFailure;
  FatDevice other;
  if (const int rc = other.Open(path_, true)) return rc;
  struct stat after {};
  if (::fstat(other.file_.fd(), &after) != 0) return dos::kGeneralFailure;
  // A different file under the same name is another diskette.
  if (before.st_dev != after.st_dev || before.st_ino != after.st_ino) return dos::kNotReady;
  file_ = std::move(other.file_);
  writable_ = true;
  return 0;
}

void FatDevice::Restrict(std::uint64_t base, std::uint64_t length) {
  base_ = base;
  window_ = length;
}

std::uint64_t FatDevice::length() const {
  if (base_ >= size_) return 0;
  return std::min(window_, size_ - base_);
}

int FatDevice::Read(std::uint64_t offset, void* data, std::size_t size) {
  if (!file_.isOpen() && decoded_ == nullptr) return dos::kNotReady;
  const std::uint64_t limit = length();
  if (offset > limit || size > limit - offset) return dos::kSectorNotFound;
  if (size == 0) return 0;
  // The whole sectors the bytes lie in are read, so that every sector read
  // can be told bad (an image that ends inside a sector reads to its end).
  const std::uint64_t at = base_ + offset;
  const std::uint32_t sectorBytes = bad_.sectorBytes();
  const std::uint64_t first = at - at % sectorBytes;
  std::uint64_t end = at + size;
  end = std::min(size_, end + (sectorBytes - end % sectorBytes) % sectorBytes);
  if (first == at && end == at + size) {
    return ReadSectors(at, static_cast<std::uint8_t*>(data), size);
  }
  scratch_.resize(static_cast<std::size_t>(end - first));
  if (const int rc = ReadSectors(first, scratch_.data(), scratch_.size())) return rc;
  std::memcpy(data, scratch_.data() + (at - first), size);
  return 0;
}

void FatDevice::UseGeometry(const FatGeometry& geometry) {
  // A decoded image's own geometry is what its sectors are in.
  if (decoded_ != nullptr && layout_.trackSectors != 0) return;
  if (geometry.trackSectors != 0 && geometry.heads != 0) {
    layout_.trackSectors = geometry.trackSectors;
    layout_.heads = geometry.heads;
    layout_.firstSector = 1;
  }
  if (decoded_ != nullptr) return;
  layout_.sectorBytes = geometry.sectorBytes;
  if (layout_.sectorBytes != bad_.sectorBytes()) {
    // Found before the sector size was known: told again in whole sectors.
    BadSectorList rebased(layout_.sectorBytes);
    for (const FoundBadSector& s : bad_.Sectors(layout_)) rebased.Add(s.offset, s.cause);
    if (!bad_.complete()) rebased.MarkSearchCut();
    bad_ = std::move(rebased);
  }
}

int FatDevice::Write(const FatExtent& into, std::uint64_t offset, const void* data,
                     std::size_t size) {
  if (readOnly_) return dos::kWriteProtected;
  if (!file_.isOpen()) return dos::kNotReady;
  if (!writable_) return dos::kWriteProtected;
  // Whatever a caller computed, a write stays inside the part it means to change.
  if (offset < into.begin || offset > into.end || size > into.end - offset) {
    return dos::kSectorNotFound;
  }
  const std::uint64_t limit = length();
  if (offset > limit || size > limit - offset) return dos::kSectorNotFound;
  const int err = file_.WriteAt(static_cast<std::int64_t>(base_ + offset), data, size);
  if (err == 0) return 0;
  if (err == EROFS || err == EACCES || err == EPERM) return dos::kWriteProtected;
  return DosCodeFromErrno(err, true);
}

int FatDevice::Flush() {
  if (!writable_) return 0;
  const int err = file_.Sync();
  if (err == 0 || err == EINVAL) return 0;  // EINVAL: a medium that cannot sync
  return DosCodeFromErrno(err, true);
}

}  // namespace qb
