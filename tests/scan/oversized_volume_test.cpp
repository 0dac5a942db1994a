// FAT images whose boot sector describes a volume larger than the image:
// what fits is read, nothing is ever written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disk_session.h"

namespace qb::test {
namespace {

using Names = std::vector<std::string>;

class OversizedVolumeTest : public DiskSessionTest {};

// A 720K image: one boot sector, two FATs of 3 sectors and a root of 7, so
// 1024-byte clusters from byte 7168. PAYLOAD.BIN's 40000 bytes take
// clusters 2 to 41. Read with 4096-byte sectors, the root would lie at byte
// 28672, inside PAYLOAD.BIN; read with 2880 sectors (and FATs big enough for
// them) the root lies in PAYLOAD.BIN too, and the last clusters past the
// image's end.
TEST_F(OversizedVolumeTest, UnlabelledDisketteIsNotWrittenByTheWriteTest) {
  struct Case {
    const char* what;
    std::vector<std::pair<long, std::string>> patches;
  };
  const Case cases[] = {
      {"4096-byte sectors", {{11, fattest::Le16Bytes(4096)}}},
      {"2880 sectors", {{19, fattest::Le16Bytes(2880)}, {22, fattest::Le16Bytes(9)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image =
        MakeDisk(DriveKind::kFat, "payload.img", {"", {{"PAYLOAD.BIN", std::string(40000, '\0')}}});
    for (const auto& [offset, bytes] : c.patches) fattest::Patch(image, offset, bytes);
    const std::string before = fattest::Checksum(image);
    const std::string catalog = CatalogBytes();
    // Return at the diskette prompt; the write test comes before the label
    // question, which would wait for a key the script does not have.
    EXPECT_FALSE(RunUntilKeysRunOut([&] { Command("\r"); }));
    EXPECT_EQ(fattest::Checksum(image), before);
    EXPECT_EQ(session.messageLine,
              "This disk is write protected.  Remove write protect and try again.");
    EXPECT_EQ(CatalogBytes(), catalog);
  }
}

}  // namespace
}  // namespace qb::test
