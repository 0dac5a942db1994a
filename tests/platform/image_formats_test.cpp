// Archival diskette images and compressed images read as the raw image they
// hold: the same listing, label, free space and bytes as mtools finds in the
// raw one, and every write refused as on a write-protected diskette.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/drive_backend.h"
#include "platform/image_kind.h"
#include "platform/image_test_support.h"

namespace qb::imagetest {
namespace {

using fattest::Checksum;
using fattest::Listing;
using fattest::MdirListing;
using fattest::MtoolsFreeBytes;
using fattest::MtoolsLabel;
using fattest::OurListing;

// Reads a whole file of a volume: 0 and its bytes, or the first failure.
int ReadWhole(Volume& volume, const DosPath& file, std::string& bytes) {
  bytes.clear();
  std::unique_ptr<FileReader> reader;
  if (const int rc = volume.OpenFile(file, reader)) return rc;
  bytes.resize(reader->Size());
  std::size_t count = 0;
  if (const int rc = reader->ReadAt(0, bytes.data(), bytes.size(), count)) return rc;
  bytes.resize(count);
  return 0;
}

// What a volume shows against what mtools shows of the raw image.
void ExpectSameAsRaw(Volume& volume, const std::string& raw) {
  Listing ours;
  ASSERT_EQ(OurListing(volume, {}, ours), 0);
  EXPECT_EQ(ours, MdirListing(raw));
  std::string label;
  const int labelRc = volume.ReadLabel(label);
  EXPECT_EQ(labelRc == 0 ? label : std::string(), MtoolsLabel(raw));
  std::uint64_t free = 0;
  ASSERT_EQ(volume.FreeSpace(free), 0);
  EXPECT_EQ(static_cast<long long>(free), MtoolsFreeBytes(raw));
}

// Every write a volume takes, each of which must answer write-protected.
struct WriteCase {
  const char* name;
  int (*write)(Volume&);
};

const WriteCase kWrites[] = {
    {"delete a file", [](Volume& v) { return v.DeleteFile({"README.TXT"}); }},
    // What the write would have found first does not come before.
    {"delete a file it does not hold", [](Volume& v) { return v.DeleteFile({"NONE.TXT"}); }},
    {"delete a folder", [](Volume& v) { return v.DeleteFile({"DOCS"}); }},
    {"restore into a missing folder",
     [](Volume& v) {
       std::unique_ptr<FileWriter> writer;
       return v.CreateFile({"NONE", "NEW.TXT"}, writer);
     }},
    {"the write test over a file it holds",
     [](Volume& v) { return v.CreateEmptyFile({"README.TXT"}); }},
    {"the label write test", [](Volume& v) { return v.CreateEmptyFile({"QBWT0000.$$$"}); }},
    {"write the label", [](Volume& v) { return v.WriteLabel("NEWLABEL   "); }},
    {"delete the label", [](Volume& v) { return v.DeleteLabel(); }},
    {"restore a file",
     [](Volume& v) {
       std::unique_ptr<FileWriter> writer;
       return v.CreateFile({"NEW.TXT"}, writer);
     }},
};

class ImageFormatTest : public ::testing::TestWithParam<Conversion> {
 protected:
  TempFolder temp;
};

TEST_P(ImageFormatTest, ListsAsTheRawImageAndRefusesEveryWrite) {
  const std::string raw = MakeSample(temp);
  ASSERT_FALSE(raw.empty());
  const std::string image = temp / "image.bin";
  ASSERT_EQ(Convert(GetParam().script, raw, image), 0);
  ASSERT_NE(DetectImageFileKind(image), ImageKind::kRaw);

  std::unique_ptr<Volume> volume;
  std::string problem;
  ASSERT_EQ(OpenVolume(image, volume, &problem), 0) << problem;
  EXPECT_EQ(problem, "");
  ExpectSameAsRaw(*volume, raw);
  std::string numbers;
  ASSERT_EQ(ReadWhole(*volume, {"DOCS", "NUMBERS.DAT"}, numbers), 0);
  EXPECT_EQ(numbers, ReadAll(temp / "sample.img.src/NUMBERS.DAT"));

  const std::string before = Checksum(image);
  for (const WriteCase& write : kWrites) {
    EXPECT_EQ(write.write(*volume), dos::kWriteProtected) << write.name;
  }
  EXPECT_EQ(Checksum(image), before);
  // What a fresh look at the image finds is what it held before.
  ASSERT_EQ(OpenVolume(image, volume), 0);
  ExpectSameAsRaw(*volume, raw);
}

// An archive whose image is in an archival format, beside a read-me file.
constexpr Conversion kImageDiskInZip{
    "ImageDiskInZip",
    "dsktrans -otype imd \"$RAW\" \"$OUT.imd\"; echo notes > \"$OUT.txt\";"
    "zip -q -j \"$OUT\" \"$OUT.txt\" \"$OUT.imd\"; rm \"$OUT.imd\" \"$OUT.txt\""};
constexpr Conversion kTeleDiskGzipped{
    "TeleDiskGzipped",
    "dsktrans -otype tele \"$RAW\" \"$OUT.td0\"; gzip -c \"$OUT.td0\" > \"$OUT\"; rm \"$OUT.td0\""};

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormatTest,
                         ::testing::Values(kImageDisk, kTeleDisk, kCopyQm, kCfi, kCpcDsk,
                                           kExtendedDsk, kGzip, kBzip2, kXz, kZip, kSevenZip,
                                           kImageDiskInZip, kTeleDiskGzipped),
                         ConversionName);

TEST(ApriDiskImageTest, ListsAsTheRawImageAndRefusesEveryWrite) {
  TempFolder temp;
  const std::string raw = MakeSample(temp);
  const std::string image = temp / "image.bin";
  ASSERT_TRUE(WriteApriDisk(raw, image));
  ASSERT_EQ(DetectImageFileKind(image), ImageKind::kApriDisk);
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(image, volume), 0);
  ExpectSameAsRaw(*volume, raw);
  const std::string before = Checksum(image);
  for (const WriteCase& write : kWrites) {
    EXPECT_EQ(write.write(*volume), dos::kWriteProtected) << write.name;
  }
  EXPECT_EQ(Checksum(image), before);
}

// Where the record of one sector lies in an ImageDisk file, walking its
// tracks as the format describes them: mode, cylinder, head (with flags for
// optional maps), sector count, size code, the sector numbering map and the
// maps the flags ask for, then one record per sector whose first byte tells
// how its data follow (0: not held; odd: the bytes; even: one fill byte).
// npos when the sector is not there.
std::size_t ImageDiskRecord(const std::string& imd, unsigned cylinder, unsigned head,
                            unsigned sector, std::size_t& length) {
  std::size_t at = imd.find('\x1a');
  if (at == std::string::npos) return at;
  ++at;
  auto byte = [&imd](std::size_t i) { return static_cast<unsigned char>(imd.at(i)); };
  while (at + 5 <= imd.size()) {
    const unsigned trackCylinder = byte(at + 1), flags = byte(at + 2), count = byte(at + 3);
    const std::size_t size = std::size_t{128} << byte(at + 4);
    const std::size_t numbers = at + 5;
    at = numbers + count;
    if (flags & 0x80) at += count;
    if (flags & 0x40) at += count;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned type = byte(at);
      length = type == 0 ? 1 : (type % 2 == 1 ? 1 + size : 2);
      if (trackCylinder == cylinder && (flags & 0x3F) == head && byte(numbers + i) == sector) {
        return at;
      }
      at += length;
    }
  }
  return std::string::npos;
}

TEST(ImageDiskDamageTest, SectorTheImageLacksIsADataErrorNeverZeros) {
  TempFolder temp;
  const std::string raw = MakeSample(temp);
  const std::string imdFile = temp / "image.imd";
  ASSERT_EQ(Convert(kImageDisk.script, raw, imdFile), 0);
  // The first sector of DOCS\NUMBERS.DAT, found by its bytes in the raw image.
  const std::size_t offset = ReadAll(raw).find("1\r\n2\r\n3\r\n");
  ASSERT_NE(offset, std::string::npos);
  const unsigned index = static_cast<unsigned>(offset / 512);
  std::string imd = ReadAll(imdFile);
  std::size_t length = 0;
  const std::size_t record =
      ImageDiskRecord(imd, index / 36, (index / 18) % 2, index % 18 + 1, length);
  ASSERT_NE(record, std::string::npos);
  imd.replace(record, length, std::string(1, '\0'));  // "not held"
  WriteAll(imdFile, imd);

  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(imdFile, volume), 0);
  ExpectSameAsRaw(*volume, raw);
  std::string bytes;
  EXPECT_EQ(ReadWhole(*volume, {"DOCS", "NUMBERS.DAT"}, bytes), dos::kDataError);
  EXPECT_EQ(ReadWhole(*volume, {"README.TXT"}, bytes), 0);
  EXPECT_EQ(bytes, "hello\r\n");
}

// A boot sector whose geometry no diskette has: the image is unreadable,
// whatever the rest holds.
TEST(ImageDiskDamageTest, AbsurdGeometryIsAReadError) {
  TempFolder temp;
  const std::string raw = MakeSample(temp);
  const std::string imdFile = temp / "image.imd";
  ASSERT_EQ(Convert(kImageDisk.script, raw, imdFile), 0);
  std::string imd = ReadAll(imdFile);
  std::size_t length = 0;
  const std::size_t boot = ImageDiskRecord(imd, 0, 0, 1, length);
  ASSERT_NE(boot, std::string::npos);
  ASSERT_EQ(length, 513u);
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(imdFile, volume), 0);
  imd[boot + 1 + 26] = 3;  // heads: a diskette has two sides at most
  WriteAll(imdFile, imd);
  EXPECT_EQ(OpenVolume(imdFile, volume), dos::kDataError);
  EXPECT_EQ(volume, nullptr);
}

// The two real diskettes, converted the same ways.
struct RealDiskCase {
  const char* disk;
  Conversion conversion;
};

class RealDiskImageTest : public ::testing::TestWithParam<RealDiskCase> {
 protected:
  TempFolder temp;
};

TEST_P(RealDiskImageTest, ListsExactlyAsMdirListsTheRealDiskette) {
  const std::string original = std::string(QB_REALDISKS_DIR) + "/" + GetParam().disk;
  if (!std::filesystem::exists(original)) GTEST_SKIP() << "no " << original;
  const std::string raw = temp / "real.img";
  std::filesystem::copy_file(original, raw);
  std::filesystem::permissions(raw, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  const std::string image = temp / "image.bin";
  ASSERT_EQ(Convert(GetParam().conversion.script, raw, image), 0);
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenVolume(image, volume), 0);
  ExpectSameAsRaw(*volume, raw);
  const std::string before = Checksum(image);
  EXPECT_EQ(volume->WriteLabel("NEWLABEL   "), dos::kWriteProtected);
  EXPECT_EQ(Checksum(image), before);
}

std::vector<RealDiskCase> RealDiskCases() {
  std::vector<RealDiskCase> cases;
  for (const char* disk : {"freedos722.img", "kolibri.img"}) {
    for (const Conversion& c : {kImageDisk, kTeleDisk, kCfi, kExtendedDsk, kGzip, kXz, kZip}) {
      cases.push_back({disk, c});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RealDisks, RealDiskImageTest, ::testing::ValuesIn(RealDiskCases()),
                         [](const ::testing::TestParamInfo<RealDiskCase>& testInfo) {
                           std::string name = testInfo.param.disk;
                           name = name.substr(0, name.find('.'));
                           return name + testInfo.param.conversion.name;
                         });

}  // namespace
}  // namespace qb::imagetest
