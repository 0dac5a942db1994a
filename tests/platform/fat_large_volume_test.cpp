// The free space of a FAT32 volume of two million clusters: right (as
// mtools counts it) and counted in a moment, not entry by entry.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/drive_backend.h"
#include "platform/fat_test_support.h"
#include "platform/fat_volume.h"
#include "support/temp_folder.h"

namespace qb {
namespace {

TEST(FatLargeVolumeTest, FreeSpaceIsCountedRightAndQuickly) {
  TempFolder temp;
  const std::string image = temp / "big.img";
  temp.Write("a.txt", std::string(5000, 'a'));
  const std::string q = fattest::Quote(image);
  ASSERT_EQ(
      fattest::Sh("set -e; truncate -s 1G " + q + "; mkfs.fat -F 32 -s 1 " + q +
                  " >/dev/null; mcopy -i " + q + " " + fattest::Quote(temp / "a.txt") + " ::A.TXT"),
      0);
  std::unique_ptr<Volume> volume;
  ASSERT_EQ(OpenFatVolume(image, volume), 0);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t freeBytes = 0;
  ASSERT_EQ(volume->FreeSpace(freeBytes), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(static_cast<long long>(freeBytes), fattest::MtoolsFreeBytes(image));
  // Entry by entry it took over ten seconds under the sanitizers.
  EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace
}  // namespace qb
