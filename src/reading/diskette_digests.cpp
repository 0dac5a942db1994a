#include "reading/diskette_digests.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/decoded_image.h"

namespace qb {

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

// A decoded image's sectors, as the volume holds them.
void DigestDecoded(const VolumeSectors* sectors, DisketteContents& contents) {
  if (sectors == nullptr || sectors->Decoded() == nullptr) return;
  const DecodedImage& decoded = *sectors->Decoded();
  Result<ContentHasher> hasher = ContentHasher::Make();
  if (!hasher.ok()) return;
  hasher->Update(decoded.bytes().data(), decoded.bytes().size());
  Result<ContentDigests> digests = hasher->Finish();
  if (digests.ok()) contents.source.decoded = std::move(digests).value();
}

// The image file or device behind the drive, read whole: its digests and
// its stamp once read, and for sectors as they are (a raw image, a device)
// the filler found in them, noted on the volume; a decoded image's sectors
// too.
std::optional<HostFileStamp> DigestImage(const std::string& hostPath, VolumeSectors* sectors,
                                         DisketteContents& contents) {
  std::optional<HostFileStamp> hashed;
  const bool raw = sectors != nullptr && sectors->Decoded() == nullptr;
  BadSectorList filler(raw ? sectors->Layout().sectorBytes : 512);
  FillerScan scan(filler);
  HostFileStamp read;
  // Opened as an image: a folder behind the drive has no image to hash.
  Result<ContentDigests> image = HashFile(hostPath, raw ? &scan : nullptr, &read);
  if (image.ok()) {
    contents.source.image = std::move(image).value();
    hashed = read;
  }
  if (raw) sectors->NoteBadSectors(filler);
  DigestDecoded(sectors, contents);
  return hashed;
}

// A file's contents through the drive; none when it cannot be read whole.
std::optional<ContentDigests> DigestFile(DosServices& dos, const std::string& name,
                                         std::uint32_t size, ContentHasher& hasher,
                                         std::string& buffer) {
  int handle = 0;
  if (dos.OpenHandle(name, 0, 0, handle) != 0 || handle == 0) return std::nullopt;
  std::uint64_t total = 0;
  int status = 0;
  while (status == 0) {
    int count = 0;
    dos.ReadHandle(handle, buffer, count, status);
    if (status > 0) break;
    hasher.Update(buffer.data(), static_cast<std::size_t>(count));
    total += static_cast<std::uint64_t>(count);
  }
  dos.CloseHandle(handle);
  Result<ContentDigests> digests = hasher.Finish();  // readies it after a failure too
  if (status > 0 || total != size || !digests.ok()) return std::nullopt;
  return std::move(digests).value();
}

// Where each file lies and whether it touches a bad sector: after every
// read, so that the sectors the reads failed on count.
void FlagBadSectors(VolumeSectors& sectors, DisketteContents& contents) {
  for (DisketteEntry& entry : contents.entries) {
    if (entry.archive >= 0) continue;
    Result<std::vector<ImageRun>> runs = sectors.FileRuns(entry.firstCluster, entry.size);
    if (!runs.ok()) continue;
    entry.runs = std::move(runs).value();
    entry.onBadSector = sectors.Touches(entry.runs);
  }
  contents.badSectors = sectors.BadSectors().Sectors(sectors.Layout());
}

}  // namespace

std::optional<HostFileStamp> TakeDigests(DosServices& dos, const std::string& root,
                                         const std::string& hostPath, bool hashes,
                                         DisketteContents& contents) {
  VolumeSectors* sectors = dos.HeldSectors(root.substr(0, 1));
  std::optional<HostFileStamp> hashed;
  if (hashes) {
    // The image first: the filler it holds is known before files are flagged.
    hashed = DigestImage(hostPath, sectors, contents);
    Result<ContentHasher> hasher = ContentHasher::Make();
    if (hasher.ok()) {
      std::string buffer(kReadPiece, '\0');
      const std::string drive = root.substr(0, 2);
      for (DisketteEntry& entry : contents.entries) {
        if (entry.archive >= 0) continue;
        entry.digests =
            DigestFile(dos, drive + PathOnDiskette(contents, entry), entry.size, *hasher, buffer);
      }
    }
  }
  if (sectors != nullptr) FlagBadSectors(*sectors, contents);
  // A file left unread for a bad sector is as hashed as it can be.
  contents.hashed = hashes;
  for (const DisketteEntry& entry : contents.entries)
    if (entry.archive < 0 && !entry.digests && !entry.onBadSector) contents.hashed = false;
  return hashed;
}

}  // namespace qb
