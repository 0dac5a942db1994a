// The FAT volume inside an image file that must be decoded first: an archival
// format or a compressed image, told by its content. Read-only: every write
// answers write-protected.
#pragma once

#include <memory>
#include <string>

#include "platform/drive_backend.h"
#include "platform/image_decoder.h"
#include "platform/image_kind.h"

namespace qb {

// Opens the volume of the file at path, of kind (DetectImageFileKind, not
// kRaw). The codes of OpenFatVolume; problem as DecodeImageFile gives it.
[[nodiscard]] int OpenDecodedVolume(const std::string& path, ImageKind kind,
                                    std::unique_ptr<Volume>& volume, std::string& problem,
                                    const DecodeLimits& limits = DecodeLimits{});

}  // namespace qb
