/*
 * Checks the volume's write operations on images of all three FAT types, each formatted by the
 * real tools and filled through mtools in SetUp. Every test changes the image through a Volume
 * from Mount or Open, then reads the result back with mtools, with fsck.fat -n judging
 * consistency. Mount opens a fresh Volume on each call, so each check starts from what the image
 * holds after the previous step. Refused writes are shown by a checksum of the whole image that
 * must not change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fat_test_support.h"
#include "platform/fat_volume.h"

namespace qb {
namespace {

using namespace fattest;

struct Format {
  const char* name;
  const char* command;  // IMG stands for the image
};

// All three share the serial 1234ABCD; FormatImage puts the quoted image path where IMG stands,
// and name becomes the test's suffix through the generator at the end of the file.
const Format kFormats[] = {
    {"Fat12", "mformat -C -f 720 -N 1234ABCD -i IMG ::"},
    {"Fat16", "mkfs.fat -C -F 16 -i 1234ABCD IMG 20000"},
    {"Fat32", "mkfs.fat -C -F 32 -s 1 -i 1234ABCD IMG 40000"},
};

class FatWriteTest : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    image = dir / "disk.img";
    ASSERT_EQ(FormatImage(GetParam().command, image), 0) << GetParam().command;
    std::string big;
    // 9000 bytes cycling through a to z, enough to span several clusters; the free-space check in
    // the delete test counts on this size.
    for (int i = 0; i < 9000; ++i) big += static_cast<char>('a' + i % 26);
    WriteAll(dir / "big", big);
    WriteAll(dir / "small", "small\r\n");
    const std::string i = " -i " + Quote(image) + " ";
    const std::string d = Quote(dir.path()) + "/";
    // set -e stops the shell at the first failing tool, so any failure gives a non-zero status.
    // The long name gets the alias ALONGN~1.DAT that a test deletes by, RO.TXT is made read-only,
    // and SUB holds one file for the nested cases.
    ASSERT_EQ(Sh("set -e; mcopy" + i + d + "big ::BIG.DAT; mcopy" + i + d +
                 "small ::SMALL.TXT;"
                 "mcopy" +
                 i + d + "big '::A long name.dat'; mcopy" + i + d +
                 "small ::RO.TXT;"
                 "mattrib" +
                 i + "+r ::RO.TXT; mmd" + i + "::SUB; mcopy" + i + d + "big ::SUB/IN.DAT"),
              0);
    // A clean start means any later fsck complaint comes from the volume's own writes.
    ASSERT_TRUE(FsckClean(image));
  }

  std::unique_ptr<Volume> Mount() {
    auto volume = Open(image);
    // EXPECT rather than ASSERT, as the ASSERT macros only work in functions returning void.
    EXPECT_NE(volume, nullptr);
    return volume;
  }

  // Asserts fsck finds nothing to mend.
  void ExpectClean() {
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }

  bool MtoolsLists(const std::string& name) {
    std::string text;
    // -b lists bare paths such as ::/BIG.DAT; upper-casing the output lets name be given in
    // capitals whatever case mtools shows, and the trailing newline keeps BIG.DAT from matching a
    // longer name.
    Sh("mdir -a -b -i " + Quote(image) + " ::/", &text);
    return Upper(text).find("::/" + name + "\n") != std::string::npos;
  }

  TempFolder dir;
  std::string image;
};

TEST_P(FatWriteTest, LabelCreatedRenamedAndDeletedAsMtoolsSeesIt) {
  ASSERT_EQ(MtoolsLabel(image), "");
  // The label is passed padded to eleven characters; mlabel -s shows it with the padding dropped.
  ASSERT_EQ(Mount()->WriteLabel("FIRST      "), 0);
  EXPECT_EQ(MtoolsLabel(image), "FIRST");
  ExpectClean();
  std::string text;
  Sh("minfo -i " + Quote(image) + " :: | grep 'disk label'", &text);
  // minfo reports the label copy kept in the boot sector, which must hold the same padded text.
  EXPECT_NE(text.find("\"FIRST      \""), std::string::npos) << text;

  ASSERT_EQ(Mount()->WriteLabel("BACKUPDISK1"), 0);
  EXPECT_EQ(MtoolsLabel(image), "BACKUPDISK1");
  ExpectClean();
  std::string label;
  ASSERT_EQ(Mount()->ReadLabel(label), 0);
  EXPECT_EQ(label, "BACKUPDISK1");
  // Renamed in place: one label entry, the files untouched.
  Sh("mdir -a -i " + Quote(image) + " ::", &text);
  // No trace of FIRST means the new label replaced the old entry rather than adding a second one.
  EXPECT_EQ(text.find("FIRST"), std::string::npos);
  EXPECT_TRUE(MtoolsLists("BIG.DAT"));

  ASSERT_EQ(Mount()->DeleteLabel(), 0);
  EXPECT_EQ(MtoolsLabel(image), "");
  EXPECT_EQ(Mount()->ReadLabel(label), dos::kNoMoreFiles);
  ExpectClean();
  Sh("minfo -i " + Quote(image) + " :: | grep 'disk label'", &text);
  // With the label entry gone, the boot sector's copy goes back to NO NAME with its padding.
  EXPECT_NE(text.find("\"NO NAME    \""), std::string::npos) << text;
  EXPECT_EQ(Mount()->DeleteLabel(), 0);  // none left: nothing to do
}

TEST_P(FatWriteTest, DeletedFileAndItsClustersAreGone) {
  const long long before = MtoolsFreeBytes(image);
  auto volume = Mount();
  ASSERT_EQ(volume->DeleteFile({"big.dat"}), 0);
  EXPECT_FALSE(MtoolsLists("BIG.DAT"));
  EXPECT_TRUE(MtoolsLists("SMALL.TXT"));
  ExpectClean();  // on FAT32 this includes the free count kept in FSInfo
  const long long after = MtoolsFreeBytes(image);
  // Whole clusters are freed, so the gain is at least the file's 9000 bytes and may be more from
  // rounding up to the cluster size.
  EXPECT_GE(after - before, 9000);
  std::uint64_t ours = 0;
  ASSERT_EQ(Mount()->FreeSpace(ours), 0);
  // The volume's own free count must match mtools' count exactly.
  EXPECT_EQ(static_cast<long long>(ours), after);

  // A long-named file takes its long-name entries along.
  ASSERT_EQ(Mount()->DeleteFile({"ALONGN~1.DAT"}), 0);
  ExpectClean();
  std::string text;
  Sh("mdir -a -i " + Quote(image) + " ::", &text);
  // mdir prints long names beside the short ones, so their absence shows the long-name entries
  // went too.
  EXPECT_EQ(text.find("A long name"), std::string::npos) << text;

  ASSERT_EQ(Mount()->DeleteFile({"SUB", "IN.DAT"}), 0);
  ExpectClean();
  std::vector<DirEntry> entries;
  ASSERT_EQ(Mount()->List({"SUB"}, entries), 0);
  EXPECT_EQ(entries.size(), 2u);  // "." and ".."
}

TEST_P(FatWriteTest, DeleteRefusals) {
  const std::string bytes = Checksum(image);
  auto volume = Mount();
  struct Case {
    DosPath path;
    int code;
  };
  // Read-only files and directories are refused as access denied; a missing file, a missing
  // directory and a file used as a directory give not-found codes.
  for (const Case& c :
       {Case{{"RO.TXT"}, dos::kAccessDenied}, Case{{"SUB"}, dos::kAccessDenied},
        Case{{"NONE.TXT"}, dos::kFileNotFound}, Case{{"NODIR", "X.TXT"}, dos::kPathNotFound},
        Case{{"SMALL.TXT", "X"}, dos::kPathNotFound}}) {
    EXPECT_EQ(volume->DeleteFile(c.path), c.code) << c.path.back();
  }
  EXPECT_EQ(Checksum(image), bytes);
}

TEST_P(FatWriteTest, EmptyFileCreatedAndDeletedAgain) {
  ASSERT_EQ(Mount()->CreateEmptyFile({"qbtest.$$$"}), 0);
  EXPECT_TRUE(MtoolsLists("QBTEST.$$$"));
  ExpectClean();
  DirEntry entry;
  ASSERT_EQ(Mount()->Stat({"QBTEST.$$$"}, entry), 0);
  EXPECT_EQ(entry.size, 0u);
  EXPECT_EQ(entry.attribute, dos::kAttrArchive);
  // An existing name, new or old, is refused rather than truncated.
  EXPECT_EQ(Mount()->CreateEmptyFile({"QBTEST.$$$"}), dos::kAccessDenied);
  EXPECT_EQ(Mount()->CreateEmptyFile({"SMALL.TXT"}), dos::kAccessDenied);
  EXPECT_EQ(Mount()->CreateEmptyFile({"NODIR", "X"}), dos::kPathNotFound);
  ASSERT_EQ(Mount()->DeleteFile({"QBTEST.$$$"}), 0);
  EXPECT_FALSE(MtoolsLists("QBTEST.$$$"));
  ExpectClean();
}

TEST_P(FatWriteTest, WriteProtectedImageRefusesEveryWrite) {
  // The label is set before the image is made read-only, so ReadLabel below has one to return.
  ASSERT_EQ(Sh("mlabel -i " + Quote(image) + " ::WORK1"), 0);
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
  const std::string bytes = Checksum(image);
  auto volume = Mount();
  // A read-only image still opens; only the writes are refused.
  ASSERT_NE(volume, nullptr);
  std::unique_ptr<FileWriter> writer;
  EXPECT_EQ(volume->WriteLabel("OTHER      "), dos::kWriteProtected);
  EXPECT_EQ(volume->DeleteLabel(), dos::kWriteProtected);
  EXPECT_EQ(volume->DeleteFile({"SMALL.TXT"}), dos::kWriteProtected);
  EXPECT_EQ(volume->DeleteFile({"SUB", "IN.DAT"}), dos::kWriteProtected);
  EXPECT_EQ(volume->CreateEmptyFile({"QBTEST.$$$"}), dos::kWriteProtected);
  EXPECT_EQ(volume->CreateFile({"NEW.TXT"}, writer), dos::kWriteProtected);
  EXPECT_EQ(Checksum(image), bytes);
  // Reading goes on as before.
  std::string label;
  EXPECT_EQ(volume->ReadLabel(label), 0);
  EXPECT_EQ(label, "WORK1");
  std::unique_ptr<FileReader> reader;
  EXPECT_EQ(volume->OpenFile({"BIG.DAT"}, reader), 0);
}

INSTANTIATE_TEST_SUITE_P(FatWrites, FatWriteTest, ::testing::ValuesIn(kFormats),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Sixteen files fill the sixteen-entry root, so a new file and a new label, which also needs a
// root entry, find no slot and are refused without touching the image.
TEST(FatFullRootTest, NoEntryLeftAnswersAccessDenied) {
  TempFolder dir;
  const std::string image = dir / "full.img";
  // The smallest root the tools make: one sector of 16 entries.
  ASSERT_EQ(Sh("mkfs.fat -C -r 16 -i 1 " + Quote(image) + " 360 >/dev/null"), 0);
  WriteAll(dir / "f", "x");
  for (int n = 0; n < 16; ++n) {
    ASSERT_EQ(Sh("mcopy -i " + Quote(image) + " " + Quote(dir / "f") + " ::F" + std::to_string(n)),
              0);
  }
  const std::string bytes = Checksum(image);
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->CreateEmptyFile({"QBTEST.$$$"}), dos::kAccessDenied);
  EXPECT_EQ(volume->WriteLabel("FULL       "), dos::kAccessDenied);
  EXPECT_EQ(Checksum(image), bytes);
  // A deleted entry is free again, and the label takes it.
  ASSERT_EQ(volume->DeleteFile({"F3"}), 0);
  // Deleting F3 frees one slot, which the label then takes.
  ASSERT_EQ(volume->WriteLabel("FULL       "), 0);
  EXPECT_EQ(MtoolsLabel(image), "FULL");
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace
}  // namespace qb
