// How a FatDevice reads its sectors and tells the bad ones.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/decoded_image.h"
#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/fat_device.h"
#include "platform/fault_plan.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// Reads for the cache-bypassing descriptor must lie in memory aligned to
// the device's blocks; a page is aligned for any of them.
constexpr std::size_t kDirectAlignment = 4096;

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

int FatDevice::ReadSectors(std::uint64_t at, std::uint8_t* data, std::size_t size) {
  if (decoded_ != nullptr) {
    if (const int rc = decoded_->Read(at, data, size)) return rc;
  } else if (bad_.Touches(at, size, true)) {
    // A sector known to fail is not tried again: on a real diskette every
    // try takes the drive seconds.
    if (const int rc = SearchFailing(at, data, size)) return rc;
  } else if (const int err = ReadMedium(at, data, size)) {
    if (err == ENODATA) return dos::kSectorNotFound;  // the image shrank under us
    if (err != EIO || !blockDevice_) return DosCodeFromErrno(err);
    if (const int rc = SearchFailing(at, data, size)) return rc;
  }
  const std::uint32_t sectorBytes = bad_.sectorBytes();
  bool filler = false;
  for (std::size_t done = 0; done + sectorBytes <= size; done += sectorBytes) {
    if (IsBadSectorFiller(data + done, sectorBytes)) {
      bad_.Add(at + done, BadSectorCause::kFiller);
      filler = true;
    }
  }
  return filler ? dos::kDataError : 0;
}

int FatDevice::SearchFailing(std::uint64_t at, std::uint8_t* data, std::size_t size) {
  const Clock::time_point start = Clock::now();
  const std::uint32_t sectorBytes = bad_.sectorBytes();
  int rc = 0;
  for (std::size_t done = 0; done < size && rc != dos::kSectorNotFound; done += sectorBytes) {
    BadSectorCause cause{};
    if (bad_.Find(at + done, cause) && FailsReads(cause)) {
      rc = dos::kDataError;
      continue;
    }
    if (bad_.searchCut() || searched_ + (Clock::now() - start) >= searchTime_) {
      bad_.MarkSearchCut();
      rc = dos::kDataError;
      break;
    }
    const std::size_t piece = std::min<std::size_t>(sectorBytes, size - done);
    const int err = ReadAlone(at + done, data + done, piece);
    if (err == EIO) {
      // It failed in the read of them all and again alone.
      bad_.Add(at + done, BadSectorCause::kReadFailure);
      rc = dos::kDataError;
    } else if (err == ENODATA) {
      rc = dos::kSectorNotFound;
    } else if (err != 0) {
      searched_ += Clock::now() - start;
      return DosCodeFromErrno(err);
    }
  }
  searched_ += Clock::now() - start;
  return rc;
}

int FatDevice::ReadMedium(std::uint64_t at, void* data, std::size_t size) {
  if (const int injected = InjectedMediumFault(at, size)) return injected;
  return file_.ReadAt(static_cast<std::int64_t>(at), data, size);
}

int FatDevice::ReadAlone(std::uint64_t at, void* data, std::size_t size) {
  if (!directTried_) {
    directTried_ = true;
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    // Only the very file or device that is open: the name may lead
    // elsewhere by now.
    if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && st.st_dev == hostDevice_ &&
        st.st_ino == hostInode_) {
      direct_ = std::move(fd);
    }
  }
  if (const int injected = InjectedMediumFault(at, size)) return injected;
  if (direct_.get() >= 0) {
    const std::size_t rounded = (size + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
    const std::unique_ptr<std::uint8_t, FreeDeleter> buffer(
        static_cast<std::uint8_t*>(std::aligned_alloc(kDirectAlignment, rounded)));
    if (buffer != nullptr) {
      ssize_t n = -1;
      do {
        n = ::pread(direct_.get(), buffer.get(), size, static_cast<off_t>(at));
      } while (n < 0 && errno == EINTR);
      if (n == static_cast<ssize_t>(size)) {
        std::memcpy(data, buffer.get(), size);
        return 0;
      }
      if (n >= 0) return ENODATA;
      if (errno != EINVAL) return errno;
      // The medium wants other sizes or alignments: read through the cache.
      direct_.reset();
    }
  }
  return file_.ReadAt(static_cast<std::int64_t>(at), data, size);
}

}  // namespace qb
