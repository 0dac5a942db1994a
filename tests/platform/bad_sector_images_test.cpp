// Bad sectors found while a diskette is read, per kind of image: the filler
// in a raw image (and in one that is only compressed), ImageDisk records
// marked unavailable or read with a data error, TeleDisk sectors with a CRC
// error or without data. Each is found at its offset and address with its
// cause, reads as the cause says, and flags the file or folder it lies in;
// the rest of the diskette reads as before.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bad_sectors.h"
#include "platform/content_hash.h"
#include "platform/damaged_image_support.h"
#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/volume_sectors.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

using damagetest::ClustersOf;
using damagetest::DisketteAddress;
using damagetest::FactsOf;
using damagetest::FillerSector;
using damagetest::RecordMark;
using fattest::Quote;
using fattest::Sh;

// The bytes of BIG.DAT: ten clusters, each telling its place.
std::string BigData() {
  // The numbered lines are cut to exactly 5000 bytes. With the ten clusters the tests assert, that
  // fills nine clusters and part of the tenth.
  std::string out;
  for (int i = 0; out.size() < 5000; ++i) out += "line " + std::to_string(i) + " of BIG.DAT\r\n";
  return out.substr(0, 5000);
}

// A 1.44M diskette: README.TXT, BIG.DAT and the folder SUB with NOTE.TXT.
std::string MakeDiskette(const TempFolder& temp, const std::string& name) {
  // set -e stops the script at the first failing command, so Sh returns non-zero. Each call writes
  // the three source files into temp again before mkfs.fat builds a 1440 KiB image and mcopy and
  // mmd fill it.
  const std::string image = temp / name;
  temp.Write("README.TXT", "hello\r\n");
  temp.Write("BIG.DAT", BigData());
  temp.Write("NOTE.TXT", "a note\r\n");
  const std::string script = "set -e; IMG=" + Quote(image) +
                             "; rm -f \"$IMG\"; mkfs.fat -C \"$IMG\" 1440 >/dev/null;"
                             "mcopy -i \"$IMG\" " +
                             Quote(temp / "README.TXT") + " ::README.TXT; mcopy -i \"$IMG\" " +
                             Quote(temp / "BIG.DAT") +
                             " ::BIG.DAT; mmd -i \"$IMG\" ::SUB; mcopy -i \"$IMG\" " +
                             Quote(temp / "NOTE.TXT") + " ::SUB/NOTE.TXT";
  EXPECT_EQ(Sh(script), 0);
  return image;
}

// Reads a whole file of the volume: the DOS code, and the bytes in out.
int ReadWhole(Volume& volume, const DosPath& path, std::string* out = nullptr) {
  // A non-zero code from OpenFile is returned before any read. Otherwise Size() bytes are read
  // from offset 0, and out receives only the count actually read, so a failing read still hands
  // back the bytes delivered before the error.
  std::unique_ptr<FileReader> reader;
  if (const int rc = volume.OpenFile(path, reader)) return rc;
  std::string bytes(reader->Size(), '\0');
  std::size_t count = 0;
  const int rc = reader->ReadAt(0, bytes.data(), bytes.size(), count);
  if (out != nullptr) *out = bytes.substr(0, count);
  return rc;
}

// The path is flagged when any of its byte runs in the image touches a bad sector the volume knows
// of.
bool Flagged(VolumeSectors& sectors, const DosPath& path) {
  Result<std::vector<ImageRun>> runs = sectors.Runs(path);
  EXPECT_TRUE(runs.ok());
  return runs.ok() && sectors.Touches(*runs);
}

enum class Kind { kRaw, kGzip, kImageDisk, kTeleDisk };

// One kind of damage: the image format, the mark written into its sector record (unused for raw
// and gzip), the cause the volume must report, and whether the bad sector is known as soon as the
// image opens.
struct DamageCase {
  const char* name;
  Kind kind;
  RecordMark mark;  // for ImageDisk and TeleDisk
  BadSectorCause cause;
  bool knownAtOpen;  // a decoded image's bad sectors are all known before any read
};

// A failing case shows its name, not its bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// The case name becomes the test's suffix, such as Kinds/BadSectorImageTest.X/RawFiller.
std::string DamageName(const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; }

// The image of the case, its sector at offset made bad.
std::string DamagedImage(const TempFolder& temp, const DamageCase& c, std::uint64_t offset) {
  // The image is built again as disk.img by the same script. The offset comes from a separate
  // clean image, and the found sector must sit at exactly that offset, so the two layouts are
  // expected to match.
  const std::string raw = MakeDiskette(temp, "disk.img");
  if (c.kind == Kind::kRaw || c.kind == Kind::kGzip) {
    fattest::Patch(raw, static_cast<long>(offset), FillerSector());
    if (c.kind == Kind::kRaw) return raw;
    EXPECT_EQ(Sh("gzip -c " + Quote(raw) + " > " + Quote(temp / "disk.gz")), 0);
    return temp / "disk.gz";
  }
  // dsktrans converts the raw image to ImageDisk or TeleDisk format. The marker then finds the
  // sector by the cylinder, head and sector that DisketteAddress derives from the byte offset.
  const std::string out = temp / "disk.archival";
  const char* type = c.kind == Kind::kImageDisk ? "imd" : "tele";
  EXPECT_EQ(Sh(std::string("dsktrans -otype ") + type + " " + Quote(raw) + " " + Quote(out) +
               " >/dev/null 2>&1"),
            0);
  const bool marked = c.kind == Kind::kImageDisk
                          ? damagetest::MarkImageDiskSector(out, DisketteAddress(offset), c.mark)
                          : damagetest::MarkTeleDiskSector(out, DisketteAddress(offset), c.mark);
  EXPECT_TRUE(marked);
  return out;
}

class BadSectorImageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BadSectorImageTest, TheSectorInAFileIsFoundReadAsItsCauseSaysAndFlagsTheFile) {
  const DamageCase& c = GetParam();
  TempFolder temp;
  const std::string clean = MakeDiskette(temp, "clean.img");
  const std::vector<std::uint32_t> clusters = ClustersOf(clean, "::BIG.DAT");
  ASSERT_EQ(clusters.size(), 10u);
  const std::uint64_t offset = FactsOf(clean).ClusterOffset(clusters[3]);
  const std::string image = DamagedImage(temp, c, offset);

  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(image, volume), 0);
  VolumeSectors* sectors = volume->Sectors();
  ASSERT_NE(sectors, nullptr);
  EXPECT_EQ(sectors->BadSectors().empty(), !c.knownAtOpen);

  std::string readme, big, note;
  EXPECT_EQ(ReadWhole(*volume, {"README.TXT"}, &readme), 0);
  EXPECT_EQ(readme, "hello\r\n");
  EXPECT_EQ(ReadWhole(*volume, {"SUB", "NOTE.TXT"}, &note), 0);
  const int rc = ReadWhole(*volume, {"BIG.DAT"}, &big);
  if (FailsReads(c.cause)) {
    EXPECT_EQ(rc, dos::kDataError);
  } else {
    // The bytes the drive read with the error are given as they are.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(big, BigData());
  }

  // After the reads, exactly one bad sector is known, with the offset, address and cause of the
  // case.
  const std::vector<FoundBadSector> found = sectors->BadSectors().Sectors(sectors->Layout());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offset, offset);
  EXPECT_EQ(found[0].address, DisketteAddress(offset));
  EXPECT_EQ(found[0].cause, c.cause);
  EXPECT_TRUE(sectors->BadSectors().complete());
  EXPECT_TRUE(Flagged(*sectors, {"BIG.DAT"}));
  EXPECT_FALSE(Flagged(*sectors, {"README.TXT"}));
  EXPECT_FALSE(Flagged(*sectors, {"SUB"}));
  EXPECT_FALSE(Flagged(*sectors, {"SUB", "NOTE.TXT"}));
  EXPECT_FALSE(Flagged(*sectors, {}));
}

// ImageDisk's deleted data error and TeleDisk's CRC error are both reported as data errors.
// TeleDisk's missing data is reported as missing, like ImageDisk's unavailable record.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BadSectorImageTest,
    ::testing::Values(DamageCase{"RawFiller", Kind::kRaw, {}, BadSectorCause::kFiller, false},
                      DamageCase{"GzipFiller", Kind::kGzip, {}, BadSectorCause::kFiller, true},
                      DamageCase{"ImageDiskUnavailable", Kind::kImageDisk, RecordMark::kUnavailable,
                                 BadSectorCause::kMissing, true},
                      DamageCase{"ImageDiskDataError", Kind::kImageDisk, RecordMark::kDataError,
                                 BadSectorCause::kDataError, true},
                      DamageCase{"ImageDiskDeletedDataError", Kind::kImageDisk,
                                 RecordMark::kDeletedDataError, BadSectorCause::kDataError, true},
                      DamageCase{"TeleDiskCrcError", Kind::kTeleDisk, RecordMark::kCrcError,
                                 BadSectorCause::kDataError, true},
                      DamageCase{"TeleDiskNoData", Kind::kTeleDisk, RecordMark::kNoData,
                                 BadSectorCause::kMissing, true}),
    DamageName);

class BadFolderSectorTest : public ::testing::TestWithParam<DamageCase> {};

// SUB takes a single cluster, and damaging it leaves the root listing whole at three entries.
// Listing SUB fails with a data error only when the cause fails reads, and BIG.DAT still reads
// because none of its clusters is touched.
TEST_P(BadFolderSectorTest, AFolderOnABadSectorIsFlaggedAndTheRestReads) {
  const DamageCase& c = GetParam();
  TempFolder temp;
  const std::string clean = MakeDiskette(temp, "clean.img");
  const std::vector<std::uint32_t> clusters = ClustersOf(clean, "::SUB");
  ASSERT_EQ(clusters.size(), 1u);
  const std::uint64_t offset = FactsOf(clean).ClusterOffset(clusters[0]);
  const std::string image = DamagedImage(temp, c, offset);

  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(image, volume), 0);
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->List({}, entries), 0);
  EXPECT_EQ(entries.size(), 3u);  // README.TXT, BIG.DAT, SUB
  // The same vector is reused for the second listing, and its last entry is expected to be
  // NOTE.TXT.
  const int listed = volume->List({"SUB"}, entries);
  if (FailsReads(c.cause)) {
    EXPECT_EQ(listed, dos::kDataError);
  } else {
    ASSERT_EQ(listed, 0);
    EXPECT_EQ(entries.back().name, "NOTE.TXT");
  }
  EXPECT_EQ(ReadWhole(*volume, {"BIG.DAT"}), 0);

  VolumeSectors& sectors = *volume->Sectors();
  const std::vector<FoundBadSector> found = sectors.BadSectors().Sectors(sectors.Layout());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offset, offset);
  EXPECT_EQ(found[0].cause, c.cause);
  EXPECT_TRUE(Flagged(sectors, {"SUB"}));
  EXPECT_FALSE(Flagged(sectors, {"BIG.DAT"}));
  EXPECT_FALSE(Flagged(sectors, {}));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BadFolderSectorTest,
    ::testing::Values(DamageCase{"RawFiller", Kind::kRaw, {}, BadSectorCause::kFiller, false},
                      DamageCase{"ImageDiskUnavailable", Kind::kImageDisk, RecordMark::kUnavailable,
                                 BadSectorCause::kMissing, true},
                      DamageCase{"ImageDiskDataError", Kind::kImageDisk, RecordMark::kDataError,
                                 BadSectorCause::kDataError, true}),
    DamageName);

TEST(BadSectorScanTest, TheImageHashedWholeFindsTheFillerNoReadOfTheVolumeMet) {
  TempFolder temp;
  const std::string image = MakeDiskette(temp, "disk.img");
  const damagetest::ImageFacts facts = FactsOf(image);
  const std::uint64_t inFile = facts.ClusterOffset(ClustersOf(image, "::BIG.DAT")[7]);
  // Byte 1024000 is sector 2000 of the 2880, chosen as free space.
  const std::uint64_t inFreeSpace = 2000 * 512;
  fattest::Patch(image, static_cast<long>(inFile), FillerSector());
  fattest::Patch(image, static_cast<long>(inFreeSpace), FillerSector());

  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(image, volume), 0);
  VolumeSectors& sectors = *volume->Sectors();
  // A raw image's filler is found only when read, so nothing is flagged yet.
  EXPECT_FALSE(Flagged(sectors, {"BIG.DAT"}));  // its data not read yet

  // The list takes the volume's sector size, and the scan fills it while HashFile reads the image.
  // The digests must equal those of a plain HashFile, so scanning leaves the hashes unchanged.
  // NoteBadSectors then hands the findings to the volume.
  BadSectorList found(sectors.Layout().sectorBytes);
  FillerScan scan(found);
  Result<ContentDigests> digests = HashFile(image, &scan);
  ASSERT_TRUE(digests.ok());
  Result<ContentDigests> alone = HashFile(image);
  ASSERT_TRUE(alone.ok());
  EXPECT_EQ(*digests, *alone);
  sectors.NoteBadSectors(found);

  const std::vector<FoundBadSector> all = sectors.BadSectors().Sectors(sectors.Layout());
  // Both fillers are known now, the sector in BIG.DAT first and the free-space sector second. The
  // file is flagged without any read of its own.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].offset, inFile);
  EXPECT_EQ(all[1].offset, inFreeSpace);
  EXPECT_EQ(all[1].address, DisketteAddress(inFreeSpace));
  EXPECT_TRUE(Flagged(sectors, {"BIG.DAT"}));
  EXPECT_FALSE(Flagged(sectors, {"README.TXT"}));
}

// Drive A maps to the image and drive B to a host folder. HeldSectors gives sectors only while a
// drive is held. The copy of BIG.DAT fails on the filler in its first cluster, and that failed
// read is what records the single bad sector on the held volume.
TEST(BadSectorHoldTest, TheHeldVolumeTellsWhatTheServicesReadsFound) {
  TempFolder temp;
  const std::string image = MakeDiskette(temp, "disk.img");
  const std::uint64_t offset = FactsOf(image).ClusterOffset(ClustersOf(image, "::BIG.DAT")[0]);
  fattest::Patch(image, static_cast<long>(offset), FillerSector());
  const std::string folder = temp.MakeFolder("folder");

  DosServices dos;
  dos.MapDrive('A', image);
  dos.MapDrive('B', folder);
  EXPECT_EQ(dos.HeldSectors("A"), nullptr);  // not held
  Result<DriveHold> holdA = dos.HoldDrive("A");
  ASSERT_TRUE(holdA.ok());
  VolumeSectors* sectors = dos.HeldSectors("A");
  ASSERT_NE(sectors, nullptr);
  EXPECT_EQ(dos.HeldSectors("B"), nullptr);
  EXPECT_NE(dos.CopyFile("A:\\BIG.DAT", temp / "copy.dat"), 0);
  EXPECT_EQ(dos.CopyFile("A:\\README.TXT", temp / "readme.txt"), 0);
  ASSERT_EQ(sectors->BadSectors().size(), 1u);
  EXPECT_EQ(sectors->BadSectors().Sectors(sectors->Layout())[0].offset, offset);
  holdA->Release();
  EXPECT_EQ(dos.HeldSectors("A"), nullptr);

  // A folder has no sectors to tell of.
  Result<DriveHold> holdB = dos.HoldDrive("B");
  ASSERT_TRUE(holdB.ok());
  EXPECT_EQ(dos.HeldSectors("B"), nullptr);
  holdB->Release();
}

TEST(BadSectorHoldTest, ByteRunsOfANameAreThoseOfItsVolumeHeldOrNot) {
  TempFolder temp;
  const std::string image = MakeDiskette(temp, "disk.img");
  const damagetest::ImageFacts facts = FactsOf(image);
  const std::uint64_t note = facts.ClusterOffset(ClustersOf(image, "::SUB/NOTE.TXT")[0]);
  const std::uint64_t big = facts.ClusterOffset(ClustersOf(image, "::BIG.DAT")[0]);
  const std::string folder = temp.MakeFolder("folder");
  temp.Write("folder/F.TXT", "x");

  DosServices dos;
  dos.MapDrive('A', image);
  dos.MapDrive('B', folder);
  // Runs are given as file offset, image offset and length. NOTE.TXT's 8 bytes lie in one run, and
  // BIG.DAT's 5000 bytes lie in a single run because its ten clusters follow each other.
  const std::vector<ImageRun> noteRuns{{0, note, 8}};
  const std::vector<ImageRun> bigRuns{{0, big, 5000}};  // ten clusters one after another
  // The result starts out failed so that it can be declared before the loop and assigned on the
  // pass that holds the drive, which is the pass whose hold is released afterwards.
  Result<DriveHold> hold = Fail(0, "not held yet");
  for (const bool held : {false, true}) {
    if (held) {
      hold = dos.HoldDrive("A");
      ASSERT_TRUE(hold.ok());
    }
    Result<std::vector<ImageRun>> runs = dos.ByteRuns("A:\\SUB\\NOTE.TXT");
    ASSERT_TRUE(runs.ok()) << held;
    EXPECT_EQ(*runs, noteRuns) << held;
    runs = dos.ByteRuns("A:\\BIG.DAT");
    ASSERT_TRUE(runs.ok()) << held;
    EXPECT_EQ(*runs, bigRuns) << held;
  }
  hold->Release();

  struct Case {
    const char* name;
    int code;
  };
  // A missing file and a missing folder give different codes. A drive mapped to a folder gives
  // access denied, and an unmapped drive is invalid.
  for (const Case& c : std::vector<Case>{
           {"A:\\NOPE.TXT", dos::kFileNotFound},
           {"A:\\NOPE\\NOTE.TXT", dos::kPathNotFound},
           {"B:\\F.TXT", dos::kAccessDenied},  // a folder's files lie in no image
           {"C:\\F.TXT", dos::kInvalidDrive},
       }) {
    Result<std::vector<ImageRun>> runs = dos.ByteRuns(c.name);
    ASSERT_FALSE(runs.ok()) << c.name;
    EXPECT_EQ(runs.error().code, c.code) << c.name;
  }
  // A host path with no drive letter is refused with access denied, like drive B's files.
  Result<std::vector<ImageRun>> host = dos.ByteRuns(temp / "folder/F.TXT");
  ASSERT_FALSE(host.ok());
  EXPECT_EQ(host.error().code, dos::kAccessDenied);
}

}  // namespace
}  // namespace qb
