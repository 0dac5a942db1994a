// Sectors a diskette drive fails to read. The system here offers no
// device-mapper error target, so the failing stretch of the medium is the
// drive layer's test seam (MediumFault); the medium is an image file, and a
// loop block device over it where the tests may make one. A sector counts
// as bad when it fails in the read that met it and again read alone (the
// one retry); a sector that reads at the retry is not bad; and the search
// for bad sectors stops at the time bound of the diskette.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/damaged_image_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/fat_device.h"
#include "platform/fat_volume.h"
#include "platform/fault_plan.h"
#include "platform/volume_sectors.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using damagetest::ClustersOf;
using damagetest::DisketteAddress;
using damagetest::FactsOf;
using fattest::Quote;
using fattest::Sh;

std::string Pattern(std::size_t bytes, char seed) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<char>(static_cast<std::size_t>(seed) + i % 23);
  return out;
}

// A 1.44M diskette in clusters of four sectors: ONE.DAT and TWO.DAT of
// three clusters each, README.TXT of one.
struct Diskette {
  std::string image;
  damagetest::ImageFacts facts;
  std::vector<std::uint32_t> one, two;
};

Diskette MakeDiskette(const TempFolder& temp) {
  Diskette d;
  d.image = temp / "disk.img";
  temp.Write("ONE.DAT", Pattern(5000, 'a'));
  temp.Write("TWO.DAT", Pattern(5000, 'A'));
  temp.Write("README.TXT", "hello\r\n");
  EXPECT_EQ(Sh("set -e; IMG=" + Quote(d.image) +
               "; mkfs.fat -C -s 4 \"$IMG\" 1440 >/dev/null; for f in ONE.DAT TWO.DAT README.TXT; "
               "do mcopy -i \"$IMG\" " +
               Quote(temp.path()) + "/$f ::$f; done"),
            0);
  d.facts = FactsOf(d.image);
  d.one = ClustersOf(d.image, "::ONE.DAT");
  d.two = ClustersOf(d.image, "::TWO.DAT");
  EXPECT_EQ(d.facts.clusterBytes, 2048u);
  return d;
}

int ReadWhole(Volume& volume, const DosPath& path, std::string* out = nullptr) {
  std::unique_ptr<FileReader> reader;
  if (const int rc = volume.OpenFile(path, reader)) return rc;
  std::string bytes(reader->Size(), '\0');
  std::size_t count = 0;
  const int rc = reader->ReadAt(0, bytes.data(), bytes.size(), count);
  if (out != nullptr) *out = bytes.substr(0, count);
  return rc;
}

std::vector<std::uint64_t> BadOffsets(VolumeSectors& sectors) {
  std::vector<std::uint64_t> out;
  for (const FoundBadSector& s : sectors.BadSectors().Sectors(sectors.Layout())) {
    EXPECT_EQ(s.cause, BadSectorCause::kReadFailure);
    EXPECT_EQ(s.address, DisketteAddress(s.offset));
    out.push_back(s.offset);
  }
  return out;
}

// Reads the diskette at path (an image or a block device over it) with the
// second sector of ONE.DAT's second cluster failing.
void ShowsTheFailingSectorAlone(const Diskette& d, const std::string& path) {
  const std::uint64_t bad = d.facts.ClusterOffset(d.one[1]) + 512;
  const ScopedMediumFaults faults({{bad, bad + 512}});
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(path, volume), 0);
  VolumeSectors& sectors = *volume->Sectors();
  std::string two;
  EXPECT_EQ(ReadWhole(*volume, {"TWO.DAT"}, &two), 0);
  EXPECT_EQ(two, Pattern(5000, 'A'));
  EXPECT_EQ(MediumFaultHits(), 0);
  EXPECT_TRUE(sectors.BadSectors().empty());

  EXPECT_EQ(ReadWhole(*volume, {"ONE.DAT"}), dos::kDataError);
  // Once in the read of the cluster, once alone: the other three sectors
  // of the cluster read alone and are not bad.
  EXPECT_EQ(MediumFaultHits(), 2);
  EXPECT_EQ(BadOffsets(sectors), std::vector<std::uint64_t>{bad});
  EXPECT_TRUE(sectors.BadSectors().complete());
  Result<std::vector<ImageRun>> one = sectors.Runs({"ONE.DAT"});
  Result<std::vector<ImageRun>> readme = sectors.Runs({"README.TXT"});
  ASSERT_TRUE(one.ok() && readme.ok());
  EXPECT_TRUE(sectors.Touches(*one));
  EXPECT_FALSE(sectors.Touches(*readme));

  // Known now: a read that meets it again fails without asking the drive.
  EXPECT_EQ(ReadWhole(*volume, {"ONE.DAT"}), dos::kDataError);
  EXPECT_EQ(MediumFaultHits(), 2);
  // Bytes before the bad sector still read.
  std::unique_ptr<FileReader> reader;
  ASSERT_EQ(volume->OpenFile({"ONE.DAT"}, reader), 0);
  std::string head(2048 + 512, '\0');
  std::size_t count = 0;
  EXPECT_EQ(reader->ReadAt(0, head.data(), head.size(), count), 0);
  EXPECT_EQ(head, Pattern(5000, 'a').substr(0, head.size()));
}

TEST(FailingSectorTest, ASectorThatFailsAgainAloneIsBadAndTheRestReads) {
  TempFolder temp;
  ShowsTheFailingSectorAlone(MakeDiskette(temp), temp / "disk.img");
}

// A loop device over the image: a real block device, read past the cache
// when single sectors are tried. Only where the tests may attach one.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    std::string out;
    if (Sh("losetup -f --show -r " + Quote(image) + " 2>/dev/null", &out) != 0) return;
    path_ = out.substr(0, out.find('\n'));
  }
  ~LoopDevice() {
    if (!path_.empty()) Sh("losetup -d " + Quote(path_));
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(FailingSectorTest, OnABlockDeviceTheFailingSectorIsFoundAlike) {
  TempFolder temp;
  const Diskette d = MakeDiskette(temp);
  const LoopDevice loop(d.image);
  if (loop.path().empty()) GTEST_SKIP() << "no loop device can be attached here";
  struct stat st {};
  ASSERT_EQ(::stat(loop.path().c_str(), &st), 0);
  ASSERT_TRUE(S_ISBLK(st.st_mode));
  ShowsTheFailingSectorAlone(d, loop.path());
}

TEST(FailingSectorTest, ASectorThatReadsAtTheRetryIsNotBad) {
  TempFolder temp;
  const Diskette d = MakeDiskette(temp);
  const std::uint64_t flaky = d.facts.ClusterOffset(d.one[2]);
  MediumFault fault{flaky, flaky + 512};
  fault.failures = 1;
  const ScopedMediumFaults faults({fault});
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(d.image, volume), 0);
  std::string one;
  EXPECT_EQ(ReadWhole(*volume, {"ONE.DAT"}, &one), 0);
  EXPECT_EQ(one, Pattern(5000, 'a'));
  EXPECT_EQ(MediumFaultHits(), 1);
  EXPECT_TRUE(volume->Sectors()->BadSectors().empty());
}

TEST(FailingSectorTest, TheSearchStopsAtTheDiskettesTimeBound) {
  TempFolder temp;
  const Diskette d = MakeDiskette(temp);
  const std::uint64_t first = d.facts.ClusterOffset(d.one[0]);
  const std::uint64_t second = d.facts.ClusterOffset(d.two[0]) + 1024;
  const std::chrono::milliseconds slow{30};
  const ScopedMediumFaults faults(
      {{first, first + 512, EIO, slow}, {second, second + 512, EIO, slow}});
  auto device = std::make_shared<FatDevice>();
  ASSERT_EQ(device->Open(d.image, false), 0);
  device->SetSearchTime(std::chrono::milliseconds(10));
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenFatVolume(device, volume), 0);
  VolumeSectors& sectors = *volume->Sectors();

  // The first search takes longer than the bound: it finds its sector, and
  // no other sector is read alone after it.
  EXPECT_EQ(ReadWhole(*volume, {"ONE.DAT"}), dos::kDataError);
  EXPECT_EQ(BadOffsets(sectors), std::vector<std::uint64_t>{first});
  EXPECT_EQ(MediumFaultHits(), 2);
  EXPECT_EQ(ReadWhole(*volume, {"TWO.DAT"}), dos::kDataError);
  EXPECT_EQ(MediumFaultHits(), 3);  // the read of the cluster alone
  EXPECT_EQ(BadOffsets(sectors), std::vector<std::uint64_t>{first});
  EXPECT_TRUE(sectors.BadSectors().searchCut());
  EXPECT_FALSE(sectors.BadSectors().complete());
  EXPECT_EQ(ReadWhole(*volume, {"README.TXT"}), 0);
}

TEST(FailingSectorTest, AFailingSectorOfTheFatIsFoundInTheBlockThatHoldsIt) {
  // The FAT is read in blocks of many sectors: the search finds the one
  // that fails.
  TempFolder temp;
  const Diskette d = MakeDiskette(temp);
  const std::uint64_t fatSector = 512 + 2 * 512;  // the third sector of the first FAT
  const ScopedMediumFaults faults({{fatSector, fatSector + 512}});
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(d.image, volume), 0);
  std::uint64_t free = 0;
  EXPECT_EQ(volume->FreeSpace(free), dos::kDataError);
  EXPECT_EQ(BadOffsets(*volume->Sectors()), std::vector<std::uint64_t>{fatSector});
}

}  // namespace
}  // namespace qb
