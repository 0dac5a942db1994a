#include "platform/image_volume.h"

#include "platform/fat_device.h"
#include "platform/fat_volume.h"

namespace qb {

int OpenDecodedVolume(const std::string& path, ImageKind kind, std::unique_ptr<Volume>& volume,
                      std::string& problem, const DecodeLimits& limits) {
  volume.reset();
  std::shared_ptr<const DecodedImage> image;
  if (const int rc = DecodeImageFile(path, kind, limits, image, problem)) return rc;
  auto device = std::make_shared<FatDevice>();
  device->OpenDecoded(std::move(image));
  return OpenFatVolume(std::move(device), volume);
}

}  // namespace qb
