#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/drive_folder.h"
#include "platform/fat_volume.h"
#include "platform/image_volume.h"

namespace qb {

int OpenVolume(const std::string& hostPath, std::unique_ptr<Volume>& volume, std::string* problem) {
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
  // decoded before the FAT backend reads them.
  if (S_ISREG(st.st_mode)) {
    if (const ImageKind kind = DetectImageFileKind(hostPath); kind != ImageKind::kRaw) {
      std::string why;
      const int rc = OpenDecodedVolume(hostPath, kind, volume, why);
      if (problem != nullptr) *problem = std::move(why);
      return rc;
    }
  }
  // Disk images and block devices are read by the FAT backend.
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return OpenFatVolume(hostPath, volume);
  return dos::kUnknownMedia;
}

}  // namespace qb
