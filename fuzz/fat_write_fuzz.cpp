// The FAT writer over any image: files of the input's sizes written into the
// root or its first folder, new or over an entry already there, committed or
// given up, and entries deleted. The image may first have FAT entries set
// from the input, so that chains run into each other (cross-linked), past
// their file's size, in loops or to clusters that are no clusters. After
// each step, compared with the image before it:
//  - no byte changed outside what writing a file may change: the FAT copies,
//    FAT32's FS information sector, the fixed root (for a file in the root)
//    and, in the data area, clusters that were free or belong to the folder
//    the file went into;
//  - no cluster that an entry reaches (other than the file replaced or
//    deleted, and the folder written into) was freed, relinked or written:
//    its FAT entry and its bytes are as they were;
//  - a committed file reads back exactly, with its size and stamp; a new one
//    took as many clusters as its bytes need (and one for its folder at
//    most), and FAT32's free count is the table's;
//  - a writer given up, or a commit refused, left the folder's listing and
//    the free space as they were and changed no byte but in free clusters
//    (and the free count of FAT32).
//
// Input: a byte whose low two bits are the number of steps less one and
// whose top bit says FAT entries follow: then their count (u8, up to 15) and
// each as cluster and value (u16 each; see Damage). Then for each step its
// flags (u8), size (u32) and chunk (u16); the rest is the image, raw or
// after the magic "QBSPARSE" in the sparse form (see fuzz_support.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/fat_boot.h"
#include "platform/fat_chains.h"
#include "platform/fat_device.h"
#include "platform/fat_dir.h"
#include "platform/fat_table.h"
#include "platform/fat_volume.h"

namespace {

constexpr char kMagic[] = "QBSPARSE";
constexpr std::size_t kMagicLength = sizeof(kMagic) - 1;
// Large enough for a FAT32 volume of the smallest clusters.
constexpr std::uint32_t kMaxSparseSize = 40u << 20;
constexpr std::size_t kStepBytes = 7;
constexpr std::uint32_t kMaxFileBytes = 256 * 1024;
constexpr std::int64_t kStamp = 981173106;

// Step flags.
constexpr std::uint8_t kCommit = 1;
constexpr std::uint8_t kIntoFolder = 2;
constexpr std::uint8_t kOverEntry = 4;  // the name of an entry there, picked by bits 3 to 6
constexpr std::uint8_t kDelete = 0x80;  // delete the entry picked instead of writing
// The first byte.
constexpr std::uint8_t kStepCount = 3;
constexpr std::uint8_t kWithDamage = 0x80;
constexpr std::uint8_t kMostDamage = 15;
// DOS never lets a folder grow past this many entries, nor does the writer
// read one further; a walk here stops there too.
constexpr std::size_t kMostSlots = 65536;
constexpr int kDeepestFolder = 64;

struct Step {
  std::uint8_t flags = 0;
  std::uint32_t size = 0;
  std::size_t chunk = 1;
};

// Reads the whole image into bytes. The two buffers of a step are kept from
// run to run: fresh ones of tens of megabytes each time would cost more than
// the run itself.
void ReadImage(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) qb::fuzz::Finding("scratch image");
  const off_t size = ::lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(std::max<off_t>(size, 0)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) qb::fuzz::Finding("scratch image read");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::vector<std::uint8_t>& ImageBefore() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

std::vector<std::uint8_t>& ImageAfter() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

// Where the volume lies in the image and how it is laid out.
struct Layout {
  qb::FatGeometry geometry;
  std::uint64_t base = 0;
};

bool Locate(const std::string& image, Layout& layout) {
  qb::FatDevice device;
  if (device.Open(image, false) != 0) return false;
  if (qb::LocateFatVolume(device, layout.geometry) != 0) return false;
  layout.base = device.base();
  return true;
}

// A FAT entry of the copy in use, read from an image's bytes; what lies
// outside them counts as taken.
std::uint32_t Entry(const std::vector<std::uint8_t>& image, const Layout& layout,
                    std::uint32_t cluster) {
  const qb::FatGeometry& g = layout.geometry;
  const std::uint32_t copy = g.mirrored ? 0 : g.activeFat;
  const std::uint64_t fatBytes = static_cast<std::uint64_t>(g.fatSectors) * g.sectorBytes;
  std::uint64_t offset = cluster;
  switch (g.fatBits) {
    case 12: offset = offset * 3 / 2; break;
    case 16: offset *= 2; break;
    default: offset *= 4; break;
  }
  const std::uint64_t width = g.fatBits == 32 ? 4 : 2;
  const std::uint64_t at = layout.base + g.FatOffset(copy) + offset;
  if (offset + width > fatBytes || at + width > image.size()) return 1;
  const std::uint8_t* p = image.data() + at;
  switch (g.fatBits) {
    case 12: return (cluster & 1) != 0 ? qb::Le16(p) >> 4 : qb::Le16(p) & 0x0FFF;
    case 16: return qb::Le16(p);
    default: return qb::Le32(p) & 0x0FFFFFFF;
  }
}

// The clusters of a chain, read from an image's bytes, up to a loop or the
// first value that is no cluster.
std::set<std::uint32_t> Chain(const std::vector<std::uint8_t>& image, const Layout& layout,
                              std::uint32_t first) {
  std::set<std::uint32_t> chain;
  for (std::uint32_t c = first; layout.geometry.ValidCluster(c) && chain.insert(c).second;) {
    c = Entry(image, layout, c);
  }
  return chain;
}

// The first cluster of the entry path names, from an image's bytes: the
// root's when path is empty (0 for the fixed root).
std::uint32_t FirstCluster(const std::vector<std::uint8_t>& image, const Layout& layout,
                           const std::string& folder) {
  const qb::FatGeometry& g = layout.geometry;
  const std::uint32_t root = g.fatBits == 32 ? g.rootCluster : 0;
  if (folder.empty()) return root;
  qb::FatName name;
  if (!qb::ToFatName(folder, name)) return root;
  std::vector<std::uint64_t> offsets;
  if (root == 0) {
    for (std::uint64_t at = g.RootOffset(); at < g.DataOffset(); at += qb::kDirEntryBytes) {
      offsets.push_back(at);
    }
  } else {
    for (const std::uint32_t c : Chain(image, layout, root)) {
      for (std::uint32_t at = 0; at < g.clusterBytes; at += qb::kDirEntryBytes) {
        offsets.push_back(g.ClusterOffset(c) + at);
      }
    }
  }
  for (const std::uint64_t offset : offsets) {
    const std::uint64_t at = layout.base + offset;
    if (at + qb::kDirEntryBytes > image.size()) break;
    qb::FatSlot slot;
    std::memcpy(slot.bytes.data(), image.data() + at, qb::kDirEntryBytes);
    if (slot.IsFree() || slot.IsLabel() || (slot.Attribute() & qb::dos::kAttrDirectory) == 0) {
      continue;
    }
    if (qb::SameName(slot.Name(), name)) return slot.FirstCluster(g.fatBits);
  }
  return root;
}

// The clusters of a chain in its order, up to a loop or the first value
// that is no cluster (a cluster the table shows free is reached, and ends it).
std::vector<std::uint32_t> OrderedChain(const std::vector<std::uint8_t>& image,
                                        const Layout& layout, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  std::set<std::uint32_t> seen;
  for (std::uint32_t c = first; layout.geometry.ValidCluster(c) && seen.insert(c).second;) {
    chain.push_back(c);
    c = Entry(image, layout, c);
  }
  return chain;
}

// The live slots of a folder read from an image's bytes, up to its end mark:
// the fixed root for cluster 0 on FAT12 and FAT16, else the chain from it.
std::vector<qb::FatSlot> LiveSlots(const std::vector<std::uint8_t>& image, const Layout& layout,
                                   std::uint32_t cluster) {
  const qb::FatGeometry& g = layout.geometry;
  std::vector<std::uint64_t> offsets;
  if (cluster == 0 && g.fatBits != 32) {
    for (std::uint64_t at = g.RootOffset(); at < g.DataOffset(); at += qb::kDirEntryBytes) {
      offsets.push_back(at);
    }
  } else {
    for (const std::uint32_t c :
         OrderedChain(image, layout, cluster == 0 ? g.rootCluster : cluster)) {
      for (std::uint32_t at = 0; at < g.clusterBytes; at += qb::kDirEntryBytes) {
        offsets.push_back(g.ClusterOffset(c) + at);
      }
    }
  }
  std::vector<qb::FatSlot> slots;
  for (const std::uint64_t offset : offsets) {
    const std::uint64_t at = layout.base + offset;
    if (slots.size() >= kMostSlots || at + qb::kDirEntryBytes > image.size()) break;
    qb::FatSlot slot;
    slot.offset = offset;
    std::memcpy(slot.bytes.data(), image.data() + at, qb::kDirEntryBytes);
    if (slot.IsEnd()) break;
    if (slot.IsEntry() && !slot.IsLabel()) slots.push_back(slot);
  }
  return slots;
}

bool IsFolderSlot(const qb::FatSlot& slot) {
  return (slot.Attribute() & qb::dos::kAttrDirectory) != 0;
}

// Every entry of the volume (file or folder, in every folder it can walk)
// with the clusters its chain reaches, by the offset of its slot; FAT32's
// root by kRootKey.
constexpr std::uint64_t kRootKey = UINT64_MAX;
using Reach = std::vector<std::pair<std::uint64_t, std::vector<std::uint32_t>>>;

void WalkReach(const std::vector<std::uint8_t>& image, const Layout& layout, std::uint32_t cluster,
               int depth, std::set<std::uint32_t>& walked, Reach& reach) {
  for (const qb::FatSlot& slot : LiveSlots(image, layout, cluster)) {
    // "." and ".." are the folder itself and its parent, no owners.
    if (IsFolderSlot(slot) && qb::IsDotName(slot.Name())) continue;
    const std::uint32_t first = slot.FirstCluster(layout.geometry.fatBits);
    reach.emplace_back(slot.offset, first == 0 ? std::vector<std::uint32_t>{}
                                               : OrderedChain(image, layout, first));
    if (IsFolderSlot(slot) && layout.geometry.ValidCluster(first) && depth < kDeepestFolder &&
        walked.insert(first).second) {
      WalkReach(image, layout, first, depth + 1, walked, reach);
    }
  }
}

Reach ReachOf(const std::vector<std::uint8_t>& image, const Layout& layout) {
  Reach reach;
  std::set<std::uint32_t> walked;
  if (layout.geometry.fatBits == 32) {
    reach.emplace_back(kRootKey, OrderedChain(image, layout, layout.geometry.rootCluster));
    walked.insert(layout.geometry.rootCluster);
  }
  WalkReach(image, layout, 0, 0, walked, reach);
  return reach;
}

// The first entry of folder named name (a folder's when wantFolder is
// set): what the writer replaces or deletes, or what a path leads into.
std::optional<qb::FatSlot> SlotNamed(const std::vector<std::uint8_t>& image, const Layout& layout,
                                     std::uint32_t folder, const std::string& name,
                                     bool wantFolder) {
  qb::FatName stored;
  if (!qb::ToFatName(name, stored)) return std::nullopt;
  for (const qb::FatSlot& slot : LiveSlots(image, layout, folder)) {
    if (!qb::SameName(slot.Name(), stored)) continue;
    if (wantFolder && !IsFolderSlot(slot)) continue;
    return slot;
  }
  return std::nullopt;
}

// The clusters that entries other than those of the keys left out reach.
std::set<std::uint32_t> Reached(const Reach& reach, const std::set<std::uint64_t>& leftOut) {
  std::set<std::uint32_t> clusters;
  for (const auto& [key, chain] : reach) {
    if (leftOut.count(key) == 0) clusters.insert(chain.begin(), chain.end());
  }
  return clusters;
}

// No cluster of others was freed, relinked or written.
void CheckOthersKept(const std::vector<std::uint8_t>& before,
                     const std::vector<std::uint8_t>& after, const Layout& layout,
                     const std::set<std::uint32_t>& others) {
  const qb::FatGeometry& g = layout.geometry;
  for (const std::uint32_t c : others) {
    if (Entry(before, layout, c) != Entry(after, layout, c)) {
      qb::fuzz::Finding("a cluster another entry reaches was freed or relinked");
    }
    const std::uint64_t at = layout.base + g.ClusterOffset(c);
    if (at >= before.size()) continue;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(g.clusterBytes, before.size() - at));
    if (std::memcmp(before.data() + at, after.data() + at, n) != 0) {
      qb::fuzz::Finding("a cluster another entry reaches was written");
    }
  }
}

// Sets FAT entries from the input before the steps: value from 0 up to
// FFEFh names a cluster of the volume; FFF0h free, FFF1h the end of a
// chain, FFF2h bad, FFF3h the first number past the last cluster, others
// are stored as they are.
void Damage(const std::string& image, qb::fuzz::InputReader& in, std::size_t count) {
  auto device = std::make_shared<qb::FatDevice>();
  qb::FatGeometry g;
  if (device->Open(image, true) != 0 || qb::LocateFatVolume(*device, g) != 0 ||
      g.clusterCount == 0) {
    for (std::size_t i = 0; i < count; ++i) qb::fuzz::Exercised(in.U32());
    return;
  }
  qb::FatTable table(*device, g);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t cluster = 2 + in.U16() % g.clusterCount;
    const std::uint32_t raw = in.U16();
    std::uint32_t value = raw;
    if (raw < 0xFFF0) {
      value = 2 + raw % g.clusterCount;
    } else if (raw == 0xFFF0) {
      value = 0;
    } else if (raw == 0xFFF1) {
      value = table.EndMark();
    } else if (raw == 0xFFF2) {
      value = table.EndMark() - 8;
    } else if (raw == 0xFFF3) {
      value = g.clusterCount + 2;
    }
    qb::fuzz::Exercised(table.Set(cluster, value));
  }
  qb::fuzz::Exercised(device->Flush());
}

// What a step may have changed in the image.
struct Allowed {
  bool fat = false;                // the FAT copies
  bool info = false;               // FAT32's FS information sector
  bool root = false;               // the fixed root
  std::set<std::uint32_t> folder;  // clusters of the folder the file went into
};

// Every changed byte lies in a part allowed, or in a cluster that was free.
void CheckChanges(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                  const Layout& layout, const Allowed& allowed) {
  if (before.size() != after.size()) qb::fuzz::Finding("the image changed its size");
  const qb::FatGeometry& g = layout.geometry;
  const std::uint64_t infoBegin = static_cast<std::uint64_t>(g.fsinfoSector) * g.sectorBytes;
  constexpr std::size_t kBlock = 4096;
  for (std::size_t block = 0; block < before.size(); block += kBlock) {
    const std::size_t n = std::min(kBlock, before.size() - block);
    if (std::memcmp(before.data() + block, after.data() + block, n) == 0) continue;
    for (std::size_t i = block; i < block + n; ++i) {
      if (before[i] == after[i]) continue;
      if (i < layout.base) qb::fuzz::Finding("a write before the volume");
      const std::uint64_t at = i - layout.base;
      if (at >= g.FatOffset(0) && at < g.FatOffset(g.fatCount)) {
        if (!allowed.fat) qb::fuzz::Finding("the FAT changed");
        continue;
      }
      if (g.fatBits == 32 && g.fsinfoSector != 0 && at >= infoBegin &&
          at < infoBegin + g.sectorBytes) {
        if (!allowed.info) qb::fuzz::Finding("the FS information changed");
        continue;
      }
      if (g.fatBits != 32 && at >= g.RootOffset() && at < g.DataOffset()) {
        if (!allowed.root) qb::fuzz::Finding("the root changed");
        continue;
      }
      if (at >= g.DataOffset() && at < g.DataEnd()) {
        const auto cluster = static_cast<std::uint32_t>(2 + (at - g.DataOffset()) / g.clusterBytes);
        if (allowed.folder.count(cluster) != 0 || Entry(before, layout, cluster) == 0) continue;
        qb::fuzz::Finding("a cluster in use changed");
      }
      qb::fuzz::Finding("a write outside the parts a file may change");
    }
  }
}

struct Seen {
  std::vector<qb::DirEntry> listing;
  int listed = -1;
  std::uint64_t free = 0;
  int freeCode = -1;
};

Seen Look(const std::string& image, const qb::DosPath& folder) {
  Seen seen;
  std::unique_ptr<qb::Volume> volume;
  if (qb::OpenFatVolume(image, volume) != 0) qb::fuzz::Finding("the volume no longer opens");
  seen.listed = volume->List(folder, seen.listing);
  seen.freeCode = volume->FreeSpace(seen.free);
  return seen;
}

bool SameListing(const std::vector<qb::DirEntry>& a, const std::vector<qb::DirEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const qb::DirEntry& x, const qb::DirEntry& y) {
                      return x.name == y.name && x.attribute == y.attribute && x.size == y.size;
                    });
}

std::string Pattern(std::uint32_t size, int step) {
  std::string bytes(size, '\0');
  for (std::uint32_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 512 + static_cast<std::uint32_t>(step) * 17) % 251);
  }
  return bytes;
}

// The committed file as a fresh volume reads it.
void CheckCommitted(const std::string& image, const qb::DosPath& path, const std::string& bytes,
                    const qb::FileTime& stamp) {
  std::unique_ptr<qb::Volume> volume;
  if (qb::OpenFatVolume(image, volume) != 0) qb::fuzz::Finding("the volume no longer opens");
  qb::DirEntry entry;
  if (volume->Stat(path, entry) != 0) qb::fuzz::Finding("a committed file is missing");
  std::unique_ptr<qb::FileReader> reader;
  if (volume->OpenFile(path, reader) != 0) qb::fuzz::Finding("a committed file does not open");
  std::uint32_t date = 0;
  std::uint32_t time = 0;
  qb::ToDosTime(stamp, date, time);
  if (entry.size != bytes.size() || reader->Time().seconds != qb::FromDosTime(date, time).seconds) {
    qb::fuzz::Finding("a committed file has another size or stamp");
  }
  std::string back(bytes.size() + 1, '\0');
  std::size_t count = 0;
  if (reader->ReadAt(0, back.data(), back.size(), count) != 0 || count != bytes.size() ||
      back.compare(0, count, bytes) != 0) {
    qb::fuzz::Finding("a committed file reads back otherwise");
  }
}

// FAT32's free count, when it has one, is the table's.
void CheckFreeCount(const std::string& image) {
  auto device = std::make_shared<qb::FatDevice>();
  qb::FatGeometry geometry;
  if (device->Open(image, false) != 0 || qb::LocateFatVolume(*device, geometry) != 0) return;
  qb::FatTable table(*device, geometry);
  qb::FatTable::FreeSummary summary;
  std::uint32_t counted = 0;
  if (table.ReadFreeSummary(summary) != 0 || !summary.present || table.CountFree(counted) != 0) {
    return;
  }
  if (summary.count != counted) qb::fuzz::Finding("the FS information's free count is wrong");
}

// The keys of the entries a step may free or write into: the folder's own
// entry (FAT32's root, or the root's folder of that name) and the entry
// replaced or deleted, when the step would take its place.
std::set<std::uint64_t> LeftOut(const std::vector<std::uint8_t>& image, const Layout& layout,
                                const qb::DosPath& path, bool deleting) {
  std::set<std::uint64_t> keys;
  const qb::FatGeometry& g = layout.geometry;
  std::uint32_t folder = 0;
  if (path.size() == 1) {
    if (g.fatBits == 32) keys.insert(kRootKey);
  } else if (const auto entry = SlotNamed(image, layout, 0, path[0], true)) {
    keys.insert(entry->offset);
    folder = entry->FirstCluster(g.fatBits);
  } else {
    return keys;
  }
  const int kept = deleting ? qb::dos::kAttrDirectory | qb::dos::kAttrReadOnly
                            : qb::dos::kAttrDirectory | qb::dos::kAttrReadOnly |
                                  qb::dos::kAttrHidden | qb::dos::kAttrSystem;
  if (const auto older = SlotNamed(image, layout, folder, path.back(), false)) {
    if ((older->Attribute() & kept) == 0) keys.insert(older->offset);
  }
  return keys;
}

void RunStep(const std::string& image, const Layout& layout, const Step& step, int index) {
  // The folder: the root, or the root's first folder.
  qb::DosPath folder;
  if ((step.flags & kIntoFolder) != 0) {
    for (const qb::DirEntry& e : Look(image, {}).listing) {
      if ((e.attribute & qb::dos::kAttrDirectory) != 0) {
        folder.push_back(e.name);
        break;
      }
    }
  }
  const Seen seen = Look(image, folder);
  if (seen.listed != 0) return;
  qb::DosPath path = folder;
  std::vector<const qb::DirEntry*> named;
  for (const qb::DirEntry& e : seen.listing) {
    if (e.name != "." && e.name != "..") named.push_back(&e);
  }
  const bool deleting = (step.flags & kDelete) != 0;
  if ((deleting || (step.flags & kOverEntry) != 0) && !named.empty()) {
    path.push_back(named[static_cast<std::size_t>((step.flags >> 3) & 0x0F) % named.size()]->name);
  } else {
    path.push_back("QBW" + std::to_string(index) + ".DAT");
  }
  bool replacing = false;
  {
    std::unique_ptr<qb::Volume> volume;
    qb::DirEntry older;
    replacing = qb::OpenFatVolume(image, volume) == 0 && volume->Stat(path, older) == 0;
  }

  std::vector<std::uint8_t>& before = ImageBefore();
  ReadImage(image, before);
  // What every other entry reaches must come through the step untouched.
  const std::set<std::uint32_t> others =
      Reached(ReachOf(before, layout), LeftOut(before, layout, path, deleting));
  const std::string bytes = Pattern(step.size, index);
  const qb::FileTime stamp{kStamp + index * 86401, 0};
  int rc = 0;
  {
    std::unique_ptr<qb::Volume> volume;
    if (qb::OpenFatVolume(image, volume) != 0) qb::fuzz::Finding("the volume no longer opens");
    if (deleting) {
      rc = volume->DeleteFile(path);
    } else {
      std::unique_ptr<qb::FileWriter> writer;
      rc = volume->CreateFile(path, writer);
      if (rc == 0 && writer == nullptr) qb::fuzz::Finding("no writer for a file created");
      for (std::size_t at = 0; rc == 0 && at < bytes.size(); at += step.chunk) {
        rc = writer->Write(bytes.data() + at, std::min(step.chunk, bytes.size() - at));
      }
      if (rc == 0) rc = (step.flags & kCommit) != 0 ? writer->Commit(stamp) : -1;
    }
  }
  std::vector<std::uint8_t>& after = ImageAfter();
  ReadImage(image, after);
  // A volume too large to survey at every write is checked only along the
  // chains the write involves: another entry that merely starts inside one
  // goes unseen there. The images here stay below that size.
  if (layout.geometry.clusterCount <= qb::FatSurvey::kMostClusters) {
    CheckOthersKept(before, after, layout, others);
  }
  const Seen now = Look(image, folder);

  Allowed allowed;
  allowed.info = true;
  if (rc != 0) {
    // Given up or refused: as it was but for free clusters.
    CheckChanges(before, after, layout, allowed);
    if (now.listed != 0 || !SameListing(seen.listing, now.listing) || now.free != seen.free ||
        now.freeCode != seen.freeCode) {
      qb::fuzz::Finding("a file given up or refused changed the volume");
    }
    return;
  }
  allowed.fat = true;
  allowed.root = folder.empty() && layout.geometry.fatBits != 32;
  allowed.folder = Chain(before, layout,
                         FirstCluster(before, layout, folder.empty() ? std::string() : folder[0]));
  CheckChanges(before, after, layout, allowed);
  if (deleting) {
    std::unique_ptr<qb::Volume> volume;
    qb::DirEntry gone;
    if (qb::OpenFatVolume(image, volume) != 0 ||
        volume->Stat(path, gone) != qb::dos::kFileNotFound) {
      qb::fuzz::Finding("a deleted file is still there");
    }
    return;
  }
  CheckCommitted(image, path, bytes, stamp);
  if (step.size > 0) CheckFreeCount(image);
  if (!replacing && seen.freeCode == 0 && now.freeCode == 0) {
    const std::uint64_t cluster = layout.geometry.clusterBytes;
    const std::uint64_t needed = (step.size + cluster - 1) / cluster * cluster;
    const std::uint64_t taken = seen.free - now.free;
    if (now.free > seen.free || (taken != needed && taken != needed + cluster)) {
      qb::fuzz::Finding("a new file took other than the clusters it needs");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::InputReader in(data, size);
  const std::uint8_t head = in.Byte();
  const std::size_t damage = (head & kWithDamage) != 0 ? in.Byte() % (kMostDamage + 1) : 0;
  const std::size_t damageAt = size - in.left();
  in.Skip(damage * 4);
  std::vector<Step> steps(1 + (head & kStepCount));
  if (in.left() < steps.size() * kStepBytes) return 0;
  for (Step& step : steps) {
    step.flags = in.Byte();
    step.size = in.U32() % (kMaxFileBytes + 1);
    step.chunk = 1 + in.U16();
  }
  const std::string image = qb::fuzz::Scratch().File("write.img");
  if (in.left() >= kMagicLength && std::memcmp(in.here(), kMagic, kMagicLength) == 0) {
    in.Skip(kMagicLength);
    qb::fuzz::WriteSparse(image, in, kMaxSparseSize);
  } else {
    qb::fuzz::WriteWhole(image, in.here(), in.left());
  }
  if (damage > 0) {
    qb::fuzz::InputReader edits(data + damageAt, std::min(damage * 4, size - damageAt));
    Damage(image, edits, damage);
  }
  Layout layout;
  if (!Locate(image, layout)) return 0;
  for (std::size_t i = 0; i < steps.size(); ++i)
    RunStep(image, layout, steps[i], static_cast<int>(i));
  return 0;
}
