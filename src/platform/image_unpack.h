// A diskette image taken out of a compressed file or an archive with
// libarchive. Like libdsk, this parses files from strangers: it runs only
// inside the decoding child process (image_decoder.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/decoded_image.h"
#include "platform/image_kind.h"

namespace qb {

struct UnpackedImage {
  std::shared_ptr<const DecodedImage> image;  // the one image found
  int images = 0;                             // diskette images found in an archive
  bool tooLarge = false;                      // one of them (or the stream) passed maxBytes
};

// Unpacks the file open as fd, of a packed kind. A compressed stream is the
// image; an archive must hold exactly one diskette image among its files
// (told by content: a FAT volume or an archival format). Reading stops at
// maxBytes + 1 bytes of any one file, so a file that inflates without end
// ends there. 0 when there is exactly one image of at most maxBytes; 26 when
// there is none, more than one, or one too large (images and tooLarge say
// which); 23 when the file is damaged.
[[nodiscard]] int UnpackImage(int fd, ImageKind kind, std::uint64_t maxBytes, UnpackedImage& out);

// Whether bytes hold a diskette image: a FAT volume as the raw path finds
// one, or an archival format.
bool HoldsDisketteImage(const std::shared_ptr<const DecodedImage>& bytes);

}  // namespace qb
