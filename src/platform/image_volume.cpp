#include "platform/image_volume.h"

#include <sys/stat.h>

#include "platform/dos_codes.h"
#include "platform/fat_device.h"
#include "platform/fat_volume.h"

namespace qb {

int OpenDecodedVolume(const std::string& path, ImageKind kind, std::unique_ptr<Volume>& volume,
                      std::string& problem, const DecodeLimits& limits) {
  volume.reset();
  // The file's numbers before it is read: a file swapped meanwhile is a new
  // diskette at the next look.
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return dos::kNotReady;
  std::shared_ptr<const DecodedImage> image;
  if (const int rc = DecodeImageFile(path, kind, limits, image, problem)) return rc;
  auto device = std::make_shared<FatDevice>();
  device->OpenDecoded(std::move(image), file.st_dev, file.st_ino);
  return OpenFatVolume(std::move(device), volume);
}

}  // namespace qb
