// The decoding child over archival images whose headers pass every check,
// so that the bodies reach the image library: TeleDisk (normal and advanced
// compression), CopyQM and CFI, built from the input. What the drive gives
// then is listed and read, and never takes a write.
//
// Input: the kind (first byte, modulo 4: 0 TeleDisk, 1 TeleDisk with
// advanced compression, 2 CopyQM, 3 CFI), then
//  - TeleDisk: the 10 bytes of the header before its CRC (the signature is
//    set, the CRC computed), then the rest of the file as it is;
//  - CopyQM: the 133 bytes of the header (the signature is set and the last
//    byte made so that the bytes add up to 0), then the rest as it is;
//  - CFI: the bytes of one track's expansion (u8, times 128) and the number
//    of tracks (u8), then blocks until every track is whole: a control byte
//    whose top bit asks for a run (then its length, u16, and the byte) or
//    else a piece as it is (its length, u16, and the bytes). Lengths are cut
//    to what the track still needs, so every track expands to the same size
//    and the file ends with the last one, as the format has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoded_volume.h"
#include "fuzz_support.h"
#include "platform/image_kind.h"
#include "teledisk_crc.h"

namespace {

constexpr std::size_t kTeleDiskHeader = 10;  // before the CRC
constexpr std::size_t kCopyQmHeader = 133;
constexpr std::uint32_t kCfiMostTracks = 2 * 84;

using Bytes = std::vector<std::uint8_t>;

void PutLe16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

Bytes Rest(qb::fuzz::InputReader& in) {
  Bytes rest(in.here(), in.here() + in.left());
  in.Skip(in.left());
  return rest;
}

Bytes TeleDisk(qb::fuzz::InputReader& in, bool advanced) {
  Bytes file;
  for (std::size_t i = 0; i < kTeleDiskHeader; ++i) file.push_back(in.Byte());
  file[0] = advanced ? 't' : 'T';
  file[1] = advanced ? 'd' : 'D';
  PutLe16(file, qb::fuzz::TeleDiskCrc(file.data(), kTeleDiskHeader));
  const Bytes rest = Rest(in);
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

Bytes CopyQm(qb::fuzz::InputReader& in) {
  Bytes file;
  for (std::size_t i = 0; i < kCopyQmHeader; ++i) file.push_back(in.Byte());
  file[0] = 'C';
  file[1] = 'Q';
  file[2] = 0x14;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < kCopyQmHeader; ++i) sum += file[i];
  file[kCopyQmHeader - 1] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  const Bytes rest = Rest(in);
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

Bytes Cfi(qb::fuzz::InputReader& in) {
  const std::uint32_t trackBytes = 128 * (1 + in.Byte() % 72);
  const std::uint32_t tracks = 1 + in.Byte() % kCfiMostTracks;
  Bytes file;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    Bytes track;
    for (std::uint32_t left = trackBytes; left > 0;) {
      const std::uint8_t control = in.Byte();
      const std::uint32_t wanted = 1 + in.U16() % 0x7FFF;
      const std::uint32_t length = std::min(wanted, left);
      if ((control & 0x80) != 0) {
        PutLe16(track, 0x8000 | length);
        track.push_back(in.Byte());
      } else {
        PutLe16(track, length);
        for (std::uint32_t i = 0; i < length; ++i) track.push_back(in.Byte());
      }
      left -= length;
    }
    PutLe16(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    if (file.size() > (8u << 20)) break;  // far past any diskette
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::InputReader in(data, size);
  Bytes file;
  qb::ImageKind kind = qb::ImageKind::kTeleDisk;
  switch (in.Byte() % 4) {
    case 0: file = TeleDisk(in, false); break;
    case 1: file = TeleDisk(in, true); break;
    case 2:
      kind = qb::ImageKind::kCopyQm;
      file = CopyQm(in);
      break;
    default:
      kind = qb::ImageKind::kCfi;
      file = Cfi(in);
      break;
  }
  // The headers pass the detection, so the drive would decode them so.
  if (kind != qb::ImageKind::kCfi && qb::DetectImageKind(file.data(), file.size()) != kind) {
    qb::fuzz::Finding("a valid header is not detected");
  }
  const std::string path = qb::fuzz::Scratch().File("decode.image");
  qb::fuzz::WriteWhole(path, file.data(), file.size());
  qb::fuzz::CheckDecodedVolume(path, kind);
  return 0;
}
