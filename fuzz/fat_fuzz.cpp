// The FAT volume reader over any image: locate the volume, list the whole
// tree, read the label, the free space and every file; then the directory
// walk of Add/Update over the same image, which must end, list no name that
// DOS could not have written, and name only places on the drive.
//
// The input is either the image itself or, after the magic "QBSPARSE", a
// sparse image: its size (u32) and then chunks of (offset u32, length u16,
// bytes) laid over zeros. The sparse form lets small inputs describe FAT16
// and FAT32 volumes of many megabytes. Either may come after the magic
// "QBNAMES", a count (u8) and that many patches of (offset u32, 11 bytes):
// each puts the 11 bytes at the start of the 32-byte slot holding offset,
// where a directory entry keeps its name, so names with any bytes at all
// reach the reader.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/fat_volume.h"
#include "platform/image_kind.h"
#include "reading/directory_walk.h"

namespace {

constexpr char kMagic[] = "QBSPARSE";
constexpr std::size_t kMagicLength = sizeof(kMagic) - 1;
constexpr char kNamesMagic[] = "QBNAMES";
constexpr std::size_t kNamesMagicLength = sizeof(kNamesMagic) - 1;
constexpr std::size_t kNameBytes = 11;
constexpr std::uint32_t kMaxSparseSize = 64u << 20;
// Bounds that keep one input quick; a real tree walk has its own.
constexpr int kMaxDepth = 8;
constexpr int kMaxFilesRead = 64;
constexpr std::size_t kMaxBytesRead = 256 * 1024;

// A name as DOS could have written it: "." or "..", or no control
// character, none of the characters DOS refuses in names, and at most one
// dot, between the name and its extension.
bool DosCouldWrite(std::string_view name) {
  if (name == "." || name == "..") return true;
  const std::size_t dot = name.find('.');
  if (name.empty() || name.front() == ' ' || dot == 0) return false;
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) {
    return false;
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
  }
  return true;
}

using NamePatches = std::vector<std::pair<std::uint32_t, std::string>>;

// Puts each patch's 11 bytes at the start of its 32-byte slot.
void PatchNames(const std::string& path, const NamePatches& patches) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) qb::fuzz::Finding("scratch image");
  for (const auto& [offset, bytes] : patches) {
    const off_t at = offset & ~std::uint32_t{31};
    if (::pwrite(fd, bytes.data(), bytes.size(), at) < 0) qb::fuzz::Finding("scratch image write");
  }
  ::close(fd);
}

// The walk of Add/Update over drive A:, archives left aside (their members
// are no directory names).
void WalkLikeAddUpdate(const std::string& image) {
  qb::DosServices dos;
  dos.MapDrive('A', image);
  qb::DisketteContents contents;
  qb::ReadEvents events;
  qb::WalkDirectory(dos, "A:\\", false, contents, events);
  if (contents.entries.size() > static_cast<std::size_t>(qb::kMaxDiskEntries) + 1) {
    qb::fuzz::Finding("the walk went on past the entries a slot counts");
  }
  const std::vector<std::string>& places = contents.unreadable;
  for (const qb::DisketteEntry& entry : contents.entries) {
    if (entry.name.size() != 12) qb::fuzz::Finding("an entry not of 12 characters");
    if (entry.folder >= contents.folders.size()) qb::fuzz::Finding("an entry of no folder walked");
    std::string_view name(entry.name);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    if (name == "." || name == ".." || !DosCouldWrite(name)) {
      std::fprintf(stderr, "name: \"%s\"\n", std::string(name).c_str());
      qb::fuzz::Finding("the walk listed a name DOS could not have written");
    }
  }
  for (const std::string& place : places) {
    if (place.rfind("A:\\", 0) != 0 || place.back() != '\\') {
      qb::fuzz::Finding("an unreadable place that is no folder of the drive");
    }
  }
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
      if (!DosCouldWrite(entry.name)) qb::fuzz::Finding("a listed name DOS could not have written");
      if (entry.name == "." || entry.name == "..") continue;
      dir.push_back(entry.name);
      qb::DirEntry stat;
      qb::fuzz::Exercised(volume.Stat(dir, stat));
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
  NamePatches patches;
  if (size >= kNamesMagicLength && std::memcmp(data, kNamesMagic, kNamesMagicLength) == 0) {
    qb::fuzz::InputReader in(data + kNamesMagicLength, size - kNamesMagicLength);
    for (int n = in.Byte(); n > 0 && in.left() >= 4 + kNameBytes; --n) {
      const std::uint32_t offset = in.U32();
      const auto* name = reinterpret_cast<const char*>(in.here());
      patches.emplace_back(offset, std::string(name, kNameBytes));
      in.Skip(kNameBytes);
    }
    size = in.left();
    data = in.here();
  }
  if (size >= kMagicLength && std::memcmp(data, kMagic, kMagicLength) == 0) {
    qb::fuzz::WriteSparse(image, qb::fuzz::InputReader(data + kMagicLength, size - kMagicLength),
                          kMaxSparseSize);
  } else {
    qb::fuzz::WriteWhole(image, data, size);
  }
  if (!patches.empty()) PatchNames(image, patches);
  // Archival and compressed images reach the FAT reader through a decoding
  // child: they are the image_kind and unpack targets' inputs, not this one's.
  if (qb::DetectImageFileKind(image) != qb::ImageKind::kRaw) return 0;
  WalkLikeAddUpdate(image);
  std::unique_ptr<qb::Volume> volume;
  if (qb::OpenFatVolume(image, volume) != 0) return 0;
  std::string label;
  qb::fuzz::Exercised(volume->ReadLabel(label));
  if (label.size() > 11) qb::fuzz::Finding("label longer than 11");
  std::uint64_t free = 0;
  qb::fuzz::Exercised(volume->FreeSpace(free));
  Walk walk{*volume};
  qb::DosPath root;
  walk.List(root, 0);
  return 0;
}
