// The decoding child: what it gives back when the library crashes, hangs or
// reaches for memory, when an archive holds several images or a compressed
// file inflates without end; and what is told apart by content.
#include "platform/image_decoder.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dos_services.h"
#include "platform/drive_backend.h"
#include "platform/image_kind.h"
#include "platform/image_test_support.h"

namespace qb::imagetest {
namespace {

using Clock = std::chrono::steady_clock;

// The scratch folders decoding children leave behind in a folder.
int LeftoverScratch(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("quillbox-decode-", 0) == 0) ++count;
  }
  return count;
}

// Points TMPDIR at a folder for the life of the object.
class TmpDirAt {
 public:
  explicit TmpDirAt(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TmpDirAt() {
    if (saved_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    }
  }

 private:
  std::string saved_;
};

// What the child runs before it decodes, standing in for a library that
// crashes, hangs or spins, and a probe of its memory limit.
struct ChildCase {
  const char* name;
  void (*inChild)();
  int expected;
};

const ChildCase kChildCases[] = {
    {"Crashes", [] { std::abort(); }, dos::kDataError},
    {"Hangs",
     [] {
       for (;;) ::pause();
     },
     dos::kDataError},
    {"Spins",
     [] {
       static volatile int sink = 0;
       for (;;) sink = sink + 1;
     },
     dos::kDataError},
    // Twice the memory allowed must not be had; were it, the child dies and
    // the decoding fails.
    {"IsHeldToItsMemory",
     [] {
       const std::size_t bytes = 2 * DecodeLimits{}.memoryBytes;
       if (::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
         std::abort();
       }
     },
     dos::kOk},
};

class DecodingChildTest : public ::testing::TestWithParam<ChildCase> {
 protected:
  TempFolder temp;
};

TEST_P(DecodingChildTest, EndsAsAReadErrorAndLeavesNothingBehind) {
  const std::string raw = MakeSample(temp);
  const std::string image = temp / "image.imd";
  ASSERT_EQ(Convert(kImageDisk.script, raw, image), 0);
  const std::string scratch = temp.MakeFolder("tmp");
  DecodeLimits limits;
  limits.time = std::chrono::milliseconds(1500);
  limits.inChild = GetParam().inChild;

  const auto start = Clock::now();
  std::shared_ptr<const DecodedImage> decoded;
  std::string problem;
  {
    const TmpDirAt tmp(scratch);
    EXPECT_EQ(DecodeImageFile(image, ImageKind::kImageDisk, limits, decoded, problem),
              GetParam().expected);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(decoded != nullptr, GetParam().expected == dos::kOk);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(LeftoverScratch(scratch), 0);
}

INSTANTIATE_TEST_SUITE_P(Child, DecodingChildTest, ::testing::ValuesIn(kChildCases),
                         [](const ::testing::TestParamInfo<ChildCase>& testInfo) {
                           return std::string(testInfo.param.name);
                         });

class ImageDecoderTest : public ::testing::Test {
 protected:
  TempFolder temp;
};

TEST_F(ImageDecoderTest, DamagedImageThatCrashesTheLibraryIsAReadErrorAndTheNextImageOpens) {
  const std::string raw = MakeSample(temp);
  const std::string good = temp / "good.cqm";
  ASSERT_EQ(Convert(kCopyQm.script, raw, good), 0);
  // libdsk's CopyQM reader dies on an image cut short.
  const std::string cut = temp / "cut.cqm";
  std::filesystem::copy_file(good, cut);
  std::filesystem::resize_file(cut, 1000);
  ASSERT_NE(fattest::Sh("dsktrans -itype qm " + Quote(cut) + " /dev/null >/dev/null 2>&1"), 0);

  std::unique_ptr<Volume> volume;
  EXPECT_EQ(OpenVolume(cut, volume), dos::kDataError);
  EXPECT_EQ(volume, nullptr);
  ASSERT_EQ(OpenVolume(good, volume), 0);
  std::string label;
  EXPECT_EQ(volume->ReadLabel(label), 0);
  EXPECT_EQ(label, "SAMPLE");
}

// Files that claim a format by their first bytes but hold nonsense after them.
TEST_F(ImageDecoderTest, SignatureWithNonsenseAfterItIsAReadError) {
  const std::string cases[] = {"IMD 1.18: nonsense\r\n\x1a" + std::string(3000, '\x07'),
                               "MV - CPCEMU Disk-File\r\n" + std::string(300, '\xff'),
                               std::string("CQ\x14", 3) + std::string(200, '\x01'),
                               std::string("\x1f\x8b\x08\x00", 4) + std::string(100, 'x'),
                               std::string("PK\x03\x04", 4) + std::string(100, 'x')};
  for (const std::string& bytes : cases) {
    const std::string file = temp.Write("odd.bin", bytes);
    std::unique_ptr<Volume> volume;
    const int rc = OpenVolume(file, volume);
    EXPECT_EQ(rc, dos::kDataError) << bytes.substr(0, 8);
    EXPECT_EQ(volume, nullptr);
  }
}

TEST_F(ImageDecoderTest, KindIsToldByContentNotByName) {
  const std::string raw = MakeSample(temp);
  struct Case {
    std::string file;
    const char* script;
    ImageKind kind;
  };
  const Case cases[] = {
      {temp / "imagedisk.img", kImageDisk.script, ImageKind::kImageDisk},
      {temp / "teledisk.zip", kTeleDisk.script, ImageKind::kTeleDisk},
      {temp / "copyqm.gz", kCopyQm.script, ImageKind::kCopyQm},
      {temp / "cfi.dsk", kCfi.script, ImageKind::kCfi},
      {temp / "dsk.imd", kCpcDsk.script, ImageKind::kCpcDsk},
      {temp / "edsk.td0", kExtendedDsk.script, ImageKind::kExtendedDsk},
      {temp / "gzip.xz", kGzip.script, ImageKind::kGzip},
      {temp / "bzip2.zip", kBzip2.script, ImageKind::kBzip2},
      {temp / "xz.cfi", kXz.script, ImageKind::kXz},
      {temp / "zip.gz", kZip.script, ImageKind::kZip},
      {temp / "raw.imd", "cp \"$RAW\" \"$OUT\"", ImageKind::kRaw},
      {temp / "raw.cfi", "cp \"$RAW\" \"$OUT\"", ImageKind::kRaw},
      // A TeleDisk signature whose header check fails is no TeleDisk image.
      {temp / "badcrc.td0",
       "dsktrans -otype tele \"$RAW\" \"$OUT\"; printf '\\000\\000' | dd of=\"$OUT\" bs=1 seek=10 "
       "conv=notrunc",
       ImageKind::kRaw},
      {temp / "text.zip", "echo 'just some text' > \"$OUT\"", ImageKind::kRaw},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Convert(c.script, raw, c.file), 0) << c.file;
    EXPECT_EQ(DetectImageFileKind(c.file), c.kind) << c.file;
  }
  // What is none of the kinds goes to the raw path as before.
  std::unique_ptr<Volume> volume;
  EXPECT_EQ(OpenVolume(temp / "raw.imd", volume), 0);
  EXPECT_EQ(OpenVolume(temp / "text.zip", volume), dos::kUnknownMedia);
}

// Compressed files and archives that inflate past the limit stop there.
struct BombCase {
  const char* name;
  const char* script;  // makes $OUT, from $ZEROS (2 MB of zeros) or otherwise
  ImageKind kind;
};

class ImageBombTest : public ::testing::TestWithParam<BombCase> {
 protected:
  TempFolder temp;
};

TEST_P(ImageBombTest, StopsAtTheLimitWithAMessage) {
  const std::string zeros = temp / "zeros";
  std::filesystem::resize_file(temp.Write("zeros", ""), 2 << 20);
  const std::string out = temp / "bomb.bin";
  ASSERT_EQ(fattest::Sh("set -e; ZEROS=" + Quote(zeros) + "; OUT=" + Quote(out) + "; (" +
                        GetParam().script + ") >/dev/null 2>&1"),
            0);
  DecodeLimits limits;
  limits.imageBytes = 1 << 20;
  std::shared_ptr<const DecodedImage> decoded;
  std::string problem;
  EXPECT_EQ(DecodeImageFile(out, GetParam().kind, limits, decoded, problem), dos::kUnknownMedia);
  EXPECT_EQ(problem, "The image is larger than 1 MB.");
  EXPECT_EQ(decoded, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, ImageBombTest,
    ::testing::Values(BombCase{"Gzip", "gzip -c \"$ZEROS\" > \"$OUT\"", ImageKind::kGzip},
                      BombCase{"Bzip2", "bzip2 -c \"$ZEROS\" > \"$OUT\"", ImageKind::kBzip2},
                      BombCase{"Xz", "xz -c \"$ZEROS\" > \"$OUT\"", ImageKind::kXz},
                      // In an archive only a diskette image counts: 2 MB of FAT volume.
                      BombCase{"Zip",
                               "mkfs.fat -C \"$ZEROS.img\" 2048; zip -q -j \"$OUT\" \"$ZEROS.img\"",
                               ImageKind::kZip},
                      // A few kilobytes whose boot sector describes 2 MB of
                      // sectors, each filled from one byte.
                      BombCase{"ImageDisk",
                               "mkfs.fat -C -g 2/32 \"$ZEROS.img\" 2048; "
                               "dsktrans -itype raw -otype imd \"$ZEROS.img\" \"$OUT\"",
                               ImageKind::kImageDisk}),
    [](const ::testing::TestParamInfo<BombCase>& testInfo) {
      return std::string(testInfo.param.name);
    });

// Ten thousand gzip members of a megabyte of zeros each: ten gigabytes from
// ten megabytes. Inflating it all would take far longer than the time limit;
// stopping at 64 MB takes a moment.
TEST_F(ImageBombTest, EndlessGzipStopsAtSixtyFourMegabytesWellInTime) {
  const std::string member = temp / "member.gz";
  ASSERT_EQ(fattest::Sh("head -c 1048576 /dev/zero | gzip -c > " + Quote(member)), 0);
  const std::string one = ReadAll(member);
  const std::string bomb = temp / "bomb.img.gz";
  {
    std::ofstream out(bomb, std::ios::binary);
    for (int i = 0; i < 10240; ++i) out << one;
  }
  const auto start = Clock::now();
  std::unique_ptr<Volume> volume;
  std::string problem;
  EXPECT_EQ(OpenVolume(bomb, volume, &problem), dos::kUnknownMedia);
  EXPECT_EQ(problem, "The image is larger than 64 MB.");
  EXPECT_LT(Clock::now() - start, DecodeLimits{}.time);
}

TEST_F(ImageDecoderTest, ArchiveMustHoldExactlyOneDisketteImage) {
  const std::string first = MakeSample(temp, "first.img", "FIRST");
  const std::string second = MakeSample(temp, "second.img", "SECOND");
  const std::string third = temp / "third.imd";
  ASSERT_EQ(Convert(kImageDisk.script, first, third), 0);
  const std::string readme = temp.Write("README.TXT", "three diskettes\r\n");
  struct Case {
    std::string members;
    int expected;
    std::string problem;
  };
  const Case cases[] = {
      {Quote(first) + " " + Quote(second) + " " + Quote(third) + " " + Quote(readme),
       dos::kUnknownMedia, "The archive holds 3 images."},
      {Quote(first) + " " + Quote(second), dos::kUnknownMedia, "The archive holds 2 images."},
      {Quote(readme), dos::kUnknownMedia, "The archive holds no diskette image."},
      {Quote(readme) + " " + Quote(second), dos::kOk, ""},
  };
  for (const Case& c : cases) {
    const std::string zip = temp / "disks.zip";
    std::filesystem::remove(zip);
    ASSERT_EQ(fattest::Sh("zip -q -j " + Quote(zip) + " " + c.members), 0);
    std::unique_ptr<Volume> volume;
    std::string problem;
    EXPECT_EQ(OpenVolume(zip, volume, &problem), c.expected) << c.members;
    EXPECT_EQ(problem, c.problem);
    if (c.expected == dos::kOk) {
      std::string label;
      ASSERT_NE(volume, nullptr);
      EXPECT_EQ(volume->ReadLabel(label), 0);
      EXPECT_EQ(label, "SECOND");
    }
  }
}

}  // namespace
}  // namespace qb::imagetest
