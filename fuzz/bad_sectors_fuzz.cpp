// The bad sectors a drive finds, per kind of image, against what its reads
// give: a raw image with sectors of the filler flux-imaging tools write and
// stretches of the medium that fail to read (the drive layer's test seam,
// as a dying diskette), or the same sectors laid out as an ImageDisk or
// TeleDisk image whose records mark sectors unavailable, read with a data
// error, deleted or without data. The whole tree is walked and every file
// read; bad_sector_checks.h says what must hold.
//
// Input: the mode (first byte, modulo 3: 0 raw, 1 ImageDisk, 2 TeleDisk);
// a count (u8) of marks, each a sector number (u16) and a byte: in a raw
// image 0 writes the filler over the sector and any other value makes it
// fail to read (as many times as the value says, minus one; 255: always);
// in an ImageDisk image the record type (modulo 9); in a TeleDisk image the
// sector's flags. Then the sectors: the image itself, or after "QBSPARSE"
// the sparse form of the fat target (fuzz_support.h, WriteSparse).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bad_sector_checks.h"
#include "decoded_volume.h"
#include "fuzz_support.h"
#include "platform/bad_sectors.h"
#include "platform/decoded_image.h"
#include "platform/drive_backend.h"
#include "platform/fat_boot.h"
#include "platform/fault_plan.h"
#include "platform/volume_sectors.h"
#include "teledisk_crc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSectorBytes = 512;
constexpr std::uint32_t kMostImageBytes = 4u << 20;
constexpr char kSparseMagic[] = "QBSPARSE";
constexpr int kMostFiles = 24;

struct Mark {
  std::uint32_t sector;
  std::uint8_t value;
};

Bytes ReadImage(qb::fuzz::InputReader& in) {
  const std::string path = qb::fuzz::Scratch().File("sectors.raw");
  const std::size_t magic = sizeof kSparseMagic - 1;
  if (in.left() >= magic && std::memcmp(in.here(), kSparseMagic, magic) == 0) {
    in.Skip(magic);
    qb::fuzz::WriteSparse(path, in, kMostImageBytes);
    in.Skip(in.left());
    const std::string bytes = qb::fuzz::ReadWhole(path);
    return Bytes(bytes.begin(), bytes.end());
  }
  Bytes image(in.here(), in.here() + std::min<std::size_t>(in.left(), kMostImageBytes));
  in.Skip(in.left());
  return image;
}

// The geometry a boot sector gives, where it is one a diskette can have;
// else that of a 1.44M diskette.
struct Geometry {
  std::uint32_t cylinders = 80, heads = 2, sectors = 18;
  std::uint32_t Total() const { return cylinders * heads * sectors; }
};

Geometry GeometryOf(const Bytes& image) {
  Geometry g;
  if (image.size() < kSectorBytes) return g;
  const std::uint32_t total = qb::Le16(image.data() + 19);
  const std::uint32_t sectors = qb::Le16(image.data() + 24);
  const std::uint32_t heads = qb::Le16(image.data() + 26);
  if (sectors == 0 || sectors > 36 || heads == 0 || heads > 2) return g;
  if (total == 0 || total % (sectors * heads) != 0 || total / (sectors * heads) > 84) return g;
  return {total / (sectors * heads), heads, sectors};
}

const std::uint8_t* SectorOf(const Bytes& image, std::uint32_t index) {
  static const Bytes zeros(kSectorBytes, 0);
  const std::uint64_t at = std::uint64_t{index} * kSectorBytes;
  return at + kSectorBytes <= image.size() ? image.data() + at : zeros.data();
}

Bytes ImageDisk(const Bytes& image, const Geometry& g, const std::map<std::uint32_t, int>& types) {
  const std::string header = "IMD 1.18: 01/01/2000 00:00:00\r\nfuzz\x1a";
  Bytes out(header.begin(), header.end());
  for (std::uint32_t c = 0; c < g.cylinders; ++c) {
    for (std::uint32_t h = 0; h < g.heads; ++h) {
      out.insert(out.end(), {3, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                             static_cast<std::uint8_t>(g.sectors), 2});
      for (std::uint32_t s = 1; s <= g.sectors; ++s) out.push_back(static_cast<std::uint8_t>(s));
      for (std::uint32_t s = 0; s < g.sectors; ++s) {
        const std::uint32_t index = (c * g.heads + h) * g.sectors + s;
        const auto type = types.count(index) ? types.at(index) : 1;
        const std::uint8_t* data = SectorOf(image, index);
        out.push_back(static_cast<std::uint8_t>(type));
        if (type == 0) continue;
        if (type % 2 == 0) {
          out.push_back(data[0]);  // compressed: one byte for all
        } else {
          out.insert(out.end(), data, data + kSectorBytes);
        }
      }
    }
  }
  return out;
}

Bytes TeleDisk(const Bytes& image, const Geometry& g, const std::map<std::uint32_t, int>& flags) {
  Bytes out{'T', 'D', 0, 0, 0x15, 0x02, 0x04, 0x00, 0x00, static_cast<std::uint8_t>(g.heads)};
  const std::uint32_t crc = qb::fuzz::TeleDiskCrc(out.data(), out.size());
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  for (std::uint32_t c = 0; c < g.cylinders; ++c) {
    for (std::uint32_t h = 0; h < g.heads; ++h) {
      const Bytes track{static_cast<std::uint8_t>(g.sectors), static_cast<std::uint8_t>(c),
                        static_cast<std::uint8_t>(h)};
      out.insert(out.end(), track.begin(), track.end());
      out.push_back(static_cast<std::uint8_t>(qb::fuzz::TeleDiskCrc(track.data(), 3) & 0xFF));
      for (std::uint32_t s = 0; s < g.sectors; ++s) {
        const std::uint32_t index = (c * g.heads + h) * g.sectors + s;
        const auto flag = static_cast<std::uint8_t>(flags.count(index) ? flags.at(index) : 0);
        const std::uint8_t* data = SectorOf(image, index);
        out.insert(out.end(),
                   {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                    static_cast<std::uint8_t>(s + 1), 2, flag,
                    static_cast<std::uint8_t>(qb::fuzz::TeleDiskCrc(data, kSectorBytes) & 0xFF)});
        if ((flag & 0x30) != 0) continue;
        out.insert(out.end(), {0x01, 0x02, 0x00});  // 513 bytes, stored as they are
        out.insert(out.end(), data, data + kSectorBytes);
      }
    }
  }
  out.push_back(0xFF);
  return out;
}

// Every file of the tree read and checked.
void Walk(qb::Volume& volume, const qb::DosPath& dir, int depth, int& files,
          std::uint64_t imageBytes) {
  std::vector<qb::DirEntry> entries;
  if (volume.List(dir, entries) != 0) return;
  for (const qb::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    qb::DosPath path = dir;
    path.push_back(entry.name);
    if ((entry.attribute & qb::dos::kAttrDirectory) != 0) {
      qb::fuzz::Exercised(volume.Sectors()->Runs(path));
      if (depth < 4) Walk(volume, path, depth + 1, files, imageBytes);
    } else if (++files <= kMostFiles) {
      qb::fuzz::CheckFileAgainstBadSectors(volume, path, entry.size, imageBytes);
    }
  }
}

void CheckVolume(qb::Volume& volume, std::uint64_t imageBytes) {
  qb::VolumeSectors* sectors = volume.Sectors();
  if (sectors == nullptr) qb::fuzz::Finding("a volume of sectors without them");
  int files = 0;
  Walk(volume, {}, 0, files, imageBytes);
  qb::fuzz::CheckBadSectorList(*sectors, imageBytes);
}

void CheckRaw(const Bytes& sectors, const std::vector<Mark>& marks) {
  Bytes image = sectors;
  std::vector<qb::MediumFault> faults;
  for (const Mark& m : marks) {
    const std::uint64_t at = std::uint64_t{m.sector} * kSectorBytes;
    if (m.value == 0) {
      if (at + kSectorBytes > image.size()) continue;
      for (std::uint32_t i = 0; i < kSectorBytes; ++i) {
        image[at + i] =
            static_cast<std::uint8_t>(qb::kBadSectorFiller[i % qb::kBadSectorFillerBytes]);
      }
    } else {
      qb::MediumFault fault{at, at + kSectorBytes};
      fault.failures = m.value == 255 ? -1 : m.value - 1;
      faults.push_back(fault);
    }
  }
  const std::string path = qb::fuzz::Scratch().File("bad.img");
  qb::fuzz::WriteWhole(path, image.data(), image.size());
  const qb::ScopedMediumFaults armed(faults);
  std::unique_ptr<qb::Volume> volume;
  // Only a raw image: one that looks like another kind is not this mode's.
  if (qb::DetectImageFileKind(path) != qb::ImageKind::kRaw) return;
  if (qb::OpenVolume(path, volume) != 0) return;
  CheckVolume(*volume, image.size());
  // What the list holds is what was there: the filler, or a failing stretch.
  const qb::VolumeSectors& found = *volume->Sectors();
  const std::uint32_t size = found.BadSectors().sectorBytes();
  for (const qb::FoundBadSector& s : found.BadSectors().Sectors(found.Layout())) {
    if (s.cause == qb::BadSectorCause::kFiller) {
      if (s.offset + size > image.size() || !qb::IsBadSectorFiller(image.data() + s.offset, size)) {
        qb::fuzz::Finding("a filler sector that holds no filler");
      }
    } else if (s.cause == qb::BadSectorCause::kReadFailure) {
      const bool armedThere = std::any_of(faults.begin(), faults.end(), [&](const auto& f) {
        return s.offset < f.end && s.offset + size > f.begin;
      });
      if (!armedThere) qb::fuzz::Finding("a read failure where the medium reads");
    } else {
      qb::fuzz::Finding("a raw image with sectors an archival image marks");
    }
  }
}

void CheckArchival(const Bytes& sectors, const std::vector<Mark>& marks, bool imageDisk) {
  const Geometry g = GeometryOf(sectors);
  std::map<std::uint32_t, int> values;
  for (const Mark& m : marks) {
    if (m.sector < g.Total()) values[m.sector] = imageDisk ? m.value % 9 : m.value;
  }
  const Bytes file = imageDisk ? ImageDisk(sectors, g, values) : TeleDisk(sectors, g, values);
  const std::string path = qb::fuzz::Scratch().File("bad.archival");
  qb::fuzz::WriteWhole(path, file.data(), file.size());
  std::unique_ptr<qb::Volume> volume;
  if (qb::fuzz::OpenDecodedForFuzzing(
          path, imageDisk ? qb::ImageKind::kImageDisk : qb::ImageKind::kTeleDisk, volume) != 0) {
    return;
  }
  // The decoded sectors are the image: the decoder lays them out as the
  // volume asks, which may hold more tracks than the file (those missing).
  const qb::VolumeSectors* held = volume->Sectors();
  const qb::DecodedImage* decoded = held != nullptr ? held->Decoded() : nullptr;
  if (decoded == nullptr) qb::fuzz::Finding("a decoded volume without its sectors");
  CheckVolume(*volume, decoded->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::fuzz::InputReader in(data, size);
  const int mode = in.Byte() % 3;
  std::vector<Mark> marks(in.Byte());
  for (Mark& m : marks) {
    m.sector = in.U16();
    m.value = in.Byte();
  }
  const Bytes sectors = ReadImage(in);
  if (mode == 0) {
    CheckRaw(sectors, marks);
  } else {
    CheckArchival(sectors, marks, mode == 1);
  }
  return 0;
}
