#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/dos_codes.h"
#include "platform/dos_errors.h"
#include "platform/drive_backend.h"
#include "platform/drive_folder.h"
#include "platform/fat_device.h"
#include "platform/fat_volume.h"
#include "platform/image_kind.h"
#include "platform/image_volume.h"

namespace qb {

int OpenVolume(const std::string& hostPath, std::unique_ptr<Volume>& volume, std::string* problem,
               const DecodeLimits* limits) {
  volume.reset();
  if (problem != nullptr) problem->clear();
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) {
    // Nothing there (or a link pointing nowhere): no diskette in the drive.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return dos::kNotReady;
    return DosCodeFromErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    std::unique_ptr<DriveFolder> folder;
    if (const int rc = DriveFolder::Open(hostPath, folder)) return rc;
    volume = std::move(folder);
    return dos::kOk;
  }
  // Archival formats and compressed images, whatever their names, are
  // decoded before the FAT backend reads them. The kind is told from the
  // file as the FAT backend opened it: one opening serves both.
  if (S_ISREG(st.st_mode)) {
    auto device = std::make_shared<FatDevice>();
    if (const int rc = device->Open(hostPath, false)) return rc;
    const ImageKind kind =
        DetectImageKind([&](std::uint64_t offset, void* into,
                            std::size_t count) { return device->Read(offset, into, count) == 0; },
                        device->size());
    if (kind == ImageKind::kRaw) return OpenFatVolume(std::move(device), volume);
    std::string why;
    const int rc =
        OpenDecodedVolume(hostPath, kind, volume, why, limits ? *limits : DecodeLimits{});
    if (problem != nullptr) *problem = std::move(why);
    return rc;
  }
  // Disk images and block devices are read by the FAT backend.
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return OpenFatVolume(hostPath, volume);
  return dos::kUnknownMedia;
}

}  // namespace qb
