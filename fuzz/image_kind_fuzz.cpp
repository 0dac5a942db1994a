// The detection of image kinds by content over any bytes, and what a drive
// holding such a file gives: the decoding child under a short time limit,
// then the FAT volume it decodes to, listed and read, and never written.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/image_kind.h"
#include "platform/image_volume.h"

namespace {

constexpr int kMaxFilesRead = 16;

void Walk(qb::Volume& volume, const qb::DosPath& dir, int depth, int& filesRead) {
  std::vector<qb::DirEntry> entries;
  if (volume.List(dir, entries) != 0) return;
  for (const qb::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    qb::DosPath path = dir;
    path.push_back(entry.name);
    if ((entry.attribute & qb::dos::kAttrDirectory) != 0) {
      if (depth < 4) Walk(volume, path, depth + 1, filesRead);
      continue;
    }
    if (++filesRead > kMaxFilesRead) return;
    std::unique_ptr<qb::FileReader> reader;
    if (volume.OpenFile(path, reader) != 0) continue;
    std::vector<char> buffer(4096);
    std::size_t count = 0;
    qb::fuzz::Exercised(reader->ReadAt(0, buffer.data(), buffer.size(), count));
    if (count > buffer.size()) qb::fuzz::Finding("read past the buffer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qb::ImageKind inMemory = qb::DetectImageKind(data, size);
  const std::string file = qb::fuzz::Scratch().File("fuzz.image");
  qb::fuzz::WriteWhole(file, data, size);
  if (qb::DetectImageFileKind(file) != inMemory) qb::fuzz::Finding("file and memory disagree");
  if (inMemory == qb::ImageKind::kRaw) return 0;

  qb::DecodeLimits limits;
  limits.time = std::chrono::milliseconds(2000);
  limits.inChild = qb::fuzz::QuietDecodingChild;
  limits.imageBytes = 4u << 20;
  std::unique_ptr<qb::Volume> volume;
  std::string problem;
  const int rc = qb::OpenDecodedVolume(file, inMemory, volume, problem, limits);
  if (rc == 0 && volume == nullptr) qb::fuzz::Finding("no volume after success");
  if (!problem.empty() && rc != qb::dos::kUnknownMedia) qb::fuzz::Finding("a problem without 26");
  if (volume == nullptr) return 0;
  // A damaged volume may refuse a write for another reason first; none may
  // ever succeed.
  if (volume->WriteLabel("FUZZ       ") == 0 || volume->DeleteFile({"README.TXT"}) == 0 ||
      volume->CreateEmptyFile({"X.$$$"}) == 0) {
    qb::fuzz::Finding("a decoded image took a write");
  }
  std::string label;
  qb::fuzz::Exercised(volume->ReadLabel(label));
  if (label.size() > 11) qb::fuzz::Finding("label longer than 11");
  int filesRead = 0;
  Walk(*volume, {}, 0, filesRead);
  return 0;
}
