// The FAT volume reader over any image: locate the volume, list the whole
// tree, read the label, the free space and every file.
//
// The input is either the image itself or, after the magic "QBSPARSE", a
// sparse image: its size (u32) and then chunks of (offset u32, length u16,
// bytes) laid over zeros. The sparse form lets small inputs describe FAT16
// and FAT32 volumes of many megabytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/fat_volume.h"

namespace {

constexpr char kMagic[] = "QBSPARSE";
constexpr std::size_t kMagicLength = sizeof(kMagic) - 1;
constexpr std::uint32_t kMaxSparseSize = 64u << 20;
// Bounds that keep one input quick; a real tree walk has its own.
constexpr int kMaxDepth = 8;
constexpr int kMaxFilesRead = 64;
constexpr std::size_t kMaxBytesRead = 256 * 1024;

void WriteSparse(const std::string& path, qb::fuzz::InputReader in) {
  const std::uint32_t size = in.U32() % (kMaxSparseSize + 1);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) qb::fuzz::Finding("scratch image");
  while (in.left() >= 6) {
    const std::uint32_t offset = in.U32();
    std::size_t length = in.U16();
    if (length > in.left()) length = in.left();
    if (offset < size) {
      const std::size_t fits = std::min<std::size_t>(length, size - offset);
      if (::pwrite(fd, in.here(), fits, offset) != static_cast<ssize_t>(fits))
        qb::fuzz::Finding("scratch image write");
    }
    in.Skip(length);
  }
  ::close(fd);
}

struct Walk {
  qb::Volume& volume;
  int filesRead = 0;
  std::vector<char> buffer = std::vector<char>(4096);

  void ReadFile(const qb::DosPath& path) {
    if (filesRead >= kMaxFilesRead) return;
    ++filesRead;
    std::unique_ptr<qb::FileReader> reader;
    if (volume.OpenFile(path, reader) != 0) return;
    std::size_t total = 0;
    std::uint32_t offset = 0;
    while (total < kMaxBytesRead) {
      std::size_t count = 0;
      if (reader->ReadAt(offset, buffer.data(), buffer.size(), count) != 0) break;
      if (count > buffer.size()) qb::fuzz::Finding("read past the buffer");
      if (count == 0) break;
      total += count;
      offset += static_cast<std::uint32_t>(count);
    }
    if (total < kMaxBytesRead && offset > reader->Size()) qb::fuzz::Finding("read past the end");
  }

  void List(qb::DosPath& dir, int depth) {
    std::vector<qb::DirEntry> entries;
    if (volume.List(dir, entries) != 0) return;
    for (const qb::DirEntry& entry : entries) {
      if (entry.name == "." || entry.name == "..") continue;
      dir.push_back(entry.name);
      qb::DirEntry stat;
      volume.Stat(dir, stat);
      if (entry.attribute & qb::dos::kAttrDirectory) {
        if (depth < kMaxDepth) List(dir, depth + 1);
      } else {
        ReadFile(dir);
      }
      dir.pop_back();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string image = qb::fuzz::Scratch().File("fuzz.img");
  if (size >= kMagicLength && std::memcmp(data, kMagic, kMagicLength) == 0) {
    WriteSparse(image, qb::fuzz::InputReader(data + kMagicLength, size - kMagicLength));
  } else {
    qb::fuzz::WriteWhole(image, data, size);
  }
  std::unique_ptr<qb::Volume> volume;
  if (qb::OpenFatVolume(image, volume) != 0) return 0;
  std::string label;
  volume->ReadLabel(label);
  if (label.size() > 11) qb::fuzz::Finding("label longer than 11");
  std::uint64_t free = 0;
  volume->FreeSpace(free);
  Walk walk{*volume};
  qb::DosPath root;
  walk.List(root, 0);
  return 0;
}
