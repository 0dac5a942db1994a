// The decompression path over any bytes: the first input byte picks the kind
// of container (gzip, bzip2, xz, zip, 7z), the rest is the file. The child
// unpacks it under a short time limit and a small size limit; whatever the
// bytes, the result is an image within the limit, or a read error, or a
// refusal that says why.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/image_decoder.h"
#include "platform/image_kind.h"

namespace {

constexpr std::array<qb::ImageKind, 5> kKinds = {qb::ImageKind::kGzip, qb::ImageKind::kBzip2,
                                                 qb::ImageKind::kXz, qb::ImageKind::kZip,
                                                 qb::ImageKind::kSevenZip};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const qb::ImageKind kind = kKinds[data[0] % kKinds.size()];
  const std::string file = qb::fuzz::Scratch().File("fuzz.packed");
  qb::fuzz::WriteWhole(file, data + 1, size - 1);

  qb::DecodeLimits limits;
  limits.time = std::chrono::milliseconds(2000);
  limits.inChild = qb::fuzz::QuietDecodingChild;
  limits.imageBytes = 1u << 20;
  std::shared_ptr<const qb::DecodedImage> image;
  std::string problem;
  const int rc = qb::DecodeImageFile(file, kind, limits, image, problem);
  switch (rc) {
    case 0:
      if (image == nullptr || image->size() > limits.imageBytes)
        qb::fuzz::Finding("image past the limit");
      if (!problem.empty()) qb::fuzz::Finding("a problem with success");
      break;
    case qb::dos::kDataError:
    case qb::dos::kUnknownMedia:
      if (image != nullptr) qb::fuzz::Finding("an image with a failure");
      break;
    default: qb::fuzz::Finding("an unexpected code");
  }
  return 0;
}
