// Decoding an image file that is no plain copy of a diskette's sectors (an
// archival format, a compressed image, an archive holding one image) into
// those sectors. libdsk and libarchive parse these files from strangers and
// are not hardened, so the work runs in a child process made by fork, under
// a time limit and limits on its memory and processor time; it hands the
// sectors back through a memory file. A child that crashes, hangs or gives
// back nonsense makes an unreadable diskette, never the end of the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/decoded_image.h"
#include "platform/image_kind.h"

namespace qb {

struct DecodeLimits {
  // How long the child may take in all, and its processor time.
  std::chrono::milliseconds time{10'000};
  // The largest image taken, decoded or unpacked.
  std::uint64_t imageBytes = std::uint64_t{64} << 20;
  // Address space the child may map beyond what it starts with.
  std::uint64_t memoryBytes = std::uint64_t{768} << 20;
  // Run in the child just before it decodes. Tests make the child crash, hang
  // or ask for memory with it; nothing else sets it.
  void (*inChild)() = nullptr;
};

// The problem of an archive that holds no diskette image: it is no
// diskette, as any other file that holds none.
inline constexpr std::string_view kArchiveWithoutImage = "The archive holds no diskette image.";

// Decodes the image file at path, of kind (not kRaw). 0 and the image; 23 when
// it cannot be read (damaged, or the child crashed, hung or misbehaved); 26
// when it holds no diskette image, several, or one larger than the limit, and
// then problem says so in a sentence for the user (else it is left empty).
[[nodiscard]] int DecodeImageFile(const std::string& path, ImageKind kind,
                                  const DecodeLimits& limits,
                                  std::shared_ptr<const DecodedImage>& image, std::string& problem);

}  // namespace qb
