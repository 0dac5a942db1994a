// What the fuzz targets of image decoding check of a decoded image: the
// decoding child under a short time limit, then the FAT volume it gives,
// which answers every write as write-protected and is listed and read, its
// bad sectors agreeing with what the reads give.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bad_sector_checks.h"
#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/image_kind.h"
#include "platform/image_volume.h"

namespace qb::fuzz {

namespace decoded_detail {

constexpr int kMaxFilesRead = 16;

inline void Walk(Volume& volume, const DosPath& dir, int depth, int& filesRead) {
  std::vector<DirEntry> entries;
  if (volume.List(dir, entries) != 0) return;
  for (const DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    DosPath path = dir;
    path.push_back(entry.name);
    if ((entry.attribute & dos::kAttrDirectory) != 0) {
      if (depth < 4) Walk(volume, path, depth + 1, filesRead);
      continue;
    }
    if (++filesRead > kMaxFilesRead) return;
    std::unique_ptr<FileReader> reader;
    if (volume.OpenFile(path, reader) != 0) continue;
    std::vector<char> buffer(4096);
    std::size_t count = 0;
    Exercised(reader->ReadAt(0, buffer.data(), buffer.size(), count));
    if (count > buffer.size()) Finding("read past the buffer");
    CheckFileAgainstBadSectors(volume, path, entry.size, 0);
  }
}

}  // namespace decoded_detail

// Decodes the file at path as kind in the child, under the fuzzing limits:
// what OpenDecodedVolume gives, checked for its promises.
inline int OpenDecodedForFuzzing(const std::string& path, ImageKind kind,
                                 std::unique_ptr<Volume>& volume) {
  DecodeLimits limits;
  limits.time = std::chrono::milliseconds(2000);
  limits.inChild = QuietDecodingChild;
  limits.imageBytes = 4u << 20;
  std::string problem;
  const int rc = OpenDecodedVolume(path, kind, volume, problem, limits);
  if (rc == 0 && volume == nullptr) Finding("no volume after success");
  if (!problem.empty() && rc != dos::kUnknownMedia) Finding("a problem without 26");
  return volume == nullptr ? (rc != 0 ? rc : dos::kGeneralFailure) : 0;
}

// Decodes the file at path as kind and checks what the drive then gives.
inline void CheckDecodedVolume(const std::string& path, ImageKind kind) {
  std::unique_ptr<Volume> volume;
  if (OpenDecodedForFuzzing(path, kind, volume) != 0) return;
  // Nothing to write the sectors back to: every write is refused as on a
  // write-protected diskette, whatever else it would have found.
  std::unique_ptr<FileWriter> writer;
  if (volume->WriteLabel("FUZZ       ") != dos::kWriteProtected ||
      volume->DeleteLabel() != dos::kWriteProtected ||
      volume->DeleteFile({"README.TXT"}) != dos::kWriteProtected ||
      volume->CreateEmptyFile({"X.$$$"}) != dos::kWriteProtected ||
      volume->CreateFile({"NEW.TXT"}, writer) != dos::kWriteProtected || writer != nullptr) {
    Finding("a decoded image answered a write otherwise than write-protected");
  }
  std::string label;
  Exercised(volume->ReadLabel(label));
  if (label.size() > 11) Finding("label longer than 11");
  int filesRead = 0;
  decoded_detail::Walk(*volume, {}, 0, filesRead);
  if (volume->Sectors() == nullptr) Finding("a decoded volume without sectors");
  CheckBadSectorList(*volume->Sectors(), 0);
}

}  // namespace qb::fuzz
