// The detection of image kinds by content over any bytes, and what a drive
// holding such a file gives: the decoding child under a short time limit,
// then the FAT volume it decodes to, listed and read, and never written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "decoded_volume.h"
#include "fuzz_support.h"
#include "platform/image_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qb::ImageKind inMemory = qb::DetectImageKind(data, size);
  const std::string file = qb::fuzz::Scratch().File("fuzz.image");
  qb::fuzz::WriteWhole(file, data, size);
  if (qb::DetectImageFileKind(file) != inMemory) qb::fuzz::Finding("file and memory disagree");
  if (inMemory == qb::ImageKind::kRaw) return 0;
  qb::fuzz::CheckDecodedVolume(file, inMemory);
  return 0;
}
