// Add/Update with archival and compressed images in the data drive: they
// are catalogued as the raw diskette would be, they cannot be labelled, and
// an image the program cannot take says why without ending anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/image_test_support.h"
#include "scan/disk_session.h"
#include "ui/message_box.h"

namespace qb::test {
namespace {

using imagetest::Convert;

class ImageDriveTest : public DiskSessionTest {
 protected:
  // WORK1 as a raw image, and the same diskette converted; the drive holds
  // the converted one.
  std::string MakeConverted(const imagetest::Conversion& conversion, const std::string& label) {
    const std::string raw =
        MakeDisk(DriveKind::kFat, "raw.img", {label, {{"SUB/B.TXT", "b"}, {"A.TXT", "a"}}});
    const std::string converted = temp / ("converted-" + std::string(conversion.name));
    EXPECT_EQ(Convert(conversion.script, raw, converted), 0);
    dos.MapDrive('A', converted);
    return converted;
  }
};

TEST_F(ImageDriveTest, ConvertedDisketteIsCataloguedAsTheRawOne) {
  for (const imagetest::Conversion& c :
       {imagetest::kImageDisk, imagetest::kTeleDisk, imagetest::kZip}) {
    const std::string label = fattest::Upper(std::string(c.name).substr(0, 8));
    MakeConverted(c, label);
    Command("\r\x1b");
    EXPECT_EQ(ListOf(label), (std::vector<std::string>{"A.TXT", "B.TXT"})) << c.name;
    EXPECT_EQ(term.bells(), 0) << c.name;
  }
}

TEST_F(ImageDriveTest, UnlabelledImageCannotBeLabelledAndStaysAsItWas) {
  const std::string image = MakeConverted(imagetest::kImageDisk, "");
  const std::string before = fattest::Checksum(image);
  Command("\r\x1b");
  EXPECT_EQ(session.messageLine,
            "This disk is write protected.  Remove write protect and try again.");
  EXPECT_EQ(fattest::Checksum(image), before);
}

TEST_F(ImageDriveTest, ArchiveOfSeveralImagesSaysSoAndTheNextDisketteIsRead) {
  const std::string raw = MakeDisk(DriveKind::kFat, "raw.img", {"WORK1", {{"A.TXT", "a"}}});
  const std::string other = temp / "other.img";
  std::filesystem::copy_file(raw, other);
  const std::string imd = temp / "third.imd";
  ASSERT_EQ(Convert(imagetest::kImageDisk.script, raw, imd), 0);
  const std::string zip = temp / "disks.zip";
  ASSERT_EQ(fattest::Sh("zip -q -j " + fattest::Quote(zip) + " " + fattest::Quote(raw) + " " +
                        fattest::Quote(other) + " " + fattest::Quote(imd)),
            0);
  dos.MapDrive('A', zip);
  const std::string before = CatalogBytes();
  Command("\r\r");
  const std::string expected =
      " Disk drive or diskette read error -- unable to add to database. The archive holds 3 "
      "images.";
  EXPECT_EQ(session.messageLine, expected);
  // The whole sentence fits the message box.
  EXPECT_EQ(FitStandardMessageBox(expected), expected);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(CatalogBytes(), before);

  // The same drive with a readable image in it is read at once.
  dos.MapDrive('A', imd);
  Command("\r\x1b");
  EXPECT_EQ(ListOf("WORK1"), (std::vector<std::string>{"A.TXT"}));
}

TEST_F(ImageDriveTest, ImageThatCrashesTheLibraryIsAReadError) {
  const std::string image = MakeConverted(imagetest::kCopyQm, "WORK1");
  // libdsk's CopyQM reader dies on an image cut short.
  std::filesystem::resize_file(image, std::filesystem::file_size(image) / 2);
  Command("\r\r");
  EXPECT_EQ(session.messageLine,
            " Disk drive or diskette read error -- unable to add to database.");
  EXPECT_EQ(term.bells(), 1);
}

}  // namespace
}  // namespace qb::test
