// The DOS services with drive letters mapped to FAT images: the paths a user
// gets with --drive A=IMAGE.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "fat_test_support.h"
#include "platform/dos_services.h"

namespace qb {
namespace {

using namespace fattest;

// Before each test, a fresh 360K image labelled BACKUPDISK1 is mapped as drive A.
class FatDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image = folder / "a.img";
    MakeImage(image, "BACKUPDISK1");
    dos.MapDrive('A', image);
  }

  // rm -f first, so a path that already exists is formatted from scratch. The image holds A.TXT
  // and B.TXT, a hidden H.TXT, and SUB holding C.TXT of 3000 bytes.
  void MakeImage(const std::string& path, const std::string& label) {
    folder.Write("src/a.txt", "alpha\r\n");
    folder.Write("src/c.txt", std::string(3000, 'c'));
    const std::string i = " -i " + Quote(path) + " ";
    const std::string src = Quote(folder / "src") + "/";
    ASSERT_EQ(Sh("set -e; rm -f " + Quote(path) + "; mformat -C -f 360 -N 1" + i + "::; mlabel" +
                 i + "::" + label + "; mcopy" + i + src + "a.txt ::A.TXT; mcopy" + i + src +
                 "a.txt ::B.TXT;"
                 "mcopy" +
                 i + src + "a.txt ::H.TXT; mattrib" + i + "+h ::H.TXT; mmd" + i +
                 "::SUB;"
                 "mcopy" +
                 i + src + "c.txt ::SUB/C.TXT"),
              0);
  }

  // Runs FindFirst and then FindNext until a nonzero code, collecting each name. code receives the
  // first call's result, so a failing search can be told from an empty one.
  std::vector<std::string> Search(const std::string& pattern, int attribute, int* code = nullptr) {
    std::vector<std::string> names;
    int rc = dos.FindFirst(pattern, attribute);
    if (code != nullptr) *code = rc;
    while (rc == 0) {
      std::string name(12, ' ');
      dos.FoundName(name);
      // The name comes back padded to 12 characters. Trailing spaces are trimmed; an all-space
      // name becomes empty, because npos+1 is 0.
      names.push_back(name.erase(name.find_last_not_of(' ') + 1));
      rc = dos.FindNext();
    }
    return names;
  }

  TempFolder folder;
  std::string image;
  DosServices dos;
};

TEST_F(FatDriveTest, ReadingServices) {
  std::string label(11, ' ');
  int length = 0;
  ASSERT_EQ(dos.ReadVolumeLabel("A:", label, length), 0);
  EXPECT_EQ(label, "BACKUPDISK1");
  EXPECT_EQ(length, 11);

  // Attribute 0 finds only plain files; adding the hidden and directory bits also brings in H.TXT
  // and SUB.
  EXPECT_EQ(Search("A:\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(Search("A:\\*.*", dos::kAttrHidden | dos::kAttrDirectory),
            (std::vector<std::string>{"A.TXT", "B.TXT", "H.TXT", "SUB"}));
  EXPECT_EQ(Search("A:\\SUB\\*.*", dos::kAttrDirectory),
            (std::vector<std::string>{".", "..", "C.TXT"}));
  EXPECT_EQ(dos.DriveFreeSpace("A"), MtoolsFreeBytes(image));

  int handle = 0;
  ASSERT_EQ(dos.OpenHandle("A:\\SUB\\C.TXT", 0, 0, handle), 0);
  std::string buffer(4000, ' ');
  int count = 0, status = 0;
  // The file has 3000 bytes and 2000 come back, so position 1001 is taken as the 1001st byte and
  // reading starts at offset 1000. Status -1 goes with the short read at end of file.
  dos.SeekHandle(handle, 1001);
  dos.ReadHandle(handle, buffer, count, status);
  EXPECT_EQ(count, 2000);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(buffer.substr(0, 2000), std::string(2000, 'c'));
  EXPECT_EQ(dos.HandleSize(handle).ValueOr(0), 3000u);
  dos.CloseHandle(handle);
}

// A search hands on what the directory entry stores: the DOS date and time
// that mtools took from the host file, and the first cluster of the chain
// that mshowfat lists. A folder drive stores none of them.
TEST_F(FatDriveTest, FoundEntryHoldsTheStoredDateTimeAndCluster) {
  const std::string source = folder.Write("src/d.txt", std::string(1500, 'd'));
  ASSERT_EQ(Sh("touch -d '1994-03-05 14:22:36' " + Quote(source) + " && mcopy -m -i " +
               Quote(image) + " " + Quote(source) + " ::SUB/D.TXT"),
            0);
  ASSERT_EQ(dos.FindFirst("A:\\SUB\\D.TXT", 0), 0);
  const DirEntry& found = dos.FoundEntry();
  EXPECT_EQ(found.size, 1500u);
  // DOS date: year minus 1980 from bit 9, month from bit 5, day below it. 1994-03-05 gives 14, 3,
  // 5. The time stores hour, minute and seconds halved: 36 becomes 18.
  EXPECT_EQ(found.date, (14 << 9) | (3 << 5) | 5);
  EXPECT_EQ(found.time, (14 << 11) | (22 << 5) | (36 / 2));
  const std::vector<unsigned> clusters = MtoolsClusters(image, "SUB/D.TXT");
  ASSERT_FALSE(clusters.empty());
  EXPECT_EQ(found.firstCluster, clusters.front());

  // A folder drive has no stored date or cluster, so both come back as zero.
  dos.MapDrive('B', folder / "src");
  ASSERT_EQ(dos.FindFirst("B:\\D.TXT", 0), 0);
  EXPECT_EQ(dos.FoundEntry().size, 1500u);
  EXPECT_EQ(dos.FoundEntry().date, 0);
  EXPECT_EQ(dos.FoundEntry().firstCluster, 0u);
}

TEST_F(FatDriveTest, WritingServicesAsMtoolsAndFsckSeeThem) {
  EXPECT_EQ(dos.DeleteFile("A:\\B.TXT"), 0);
  // The second delete finds nothing, so it reports file not found.
  EXPECT_EQ(dos.DeleteFile("A:\\B.TXT"), dos::kFileNotFound);
  EXPECT_EQ(dos.WriteVolumeLabel("A", "CATALOG 1"), 0);
  EXPECT_EQ(MtoolsLabel(image), "CATALOG 1");
  EXPECT_EQ(Search("A:\\*.*", 0), (std::vector<std::string>{"A.TXT"}));
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  EXPECT_EQ(dos.DeleteVolumeLabel("A"), 0);
  // After the label is deleted, mtools finds none, and fsck below still finds the volume
  // consistent.
  EXPECT_EQ(MtoolsLabel(image), "");
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  // A host file copied onto the diskette, into a folder; a hidden file of
  // the name is not replaced.
  folder.Write("host.txt", std::string(1500, 'h'));
  EXPECT_EQ(dos.CopyFile(folder / "host.txt", "A:\\SUB\\HOST.TXT"), 0);
  EXPECT_EQ(MtoolsRead(image, "SUB/HOST.TXT", folder / "out").bytes, std::string(1500, 'h'));
  // Copying onto the hidden H.TXT fails, and the check below shows its bytes unchanged.
  EXPECT_NE(dos.CopyFile(folder / "host.txt", "A:\\H.TXT"), 0);
  EXPECT_EQ(MtoolsRead(image, "H.TXT", folder / "out").bytes, "alpha\r\n");
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

TEST_F(FatDriveTest, WriteProtectedImage) {
  // With the image read-only, the checksum taken here must still match after every attempted
  // write.
  ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
  const std::string bytes = Checksum(image);
  EXPECT_EQ(dos.DeleteFile("A:\\A.TXT"), dos::kWriteProtected);
  EXPECT_EQ(dos.WriteVolumeLabel("A", "OTHER"), -1);
  EXPECT_EQ(dos.DeleteVolumeLabel("A"), -1);
  folder.Write("host.txt", "x");
  int writeFailure = 0;
  // CopyFile reports file not found, while writeFailure carries the underlying write-protected
  // code.
  EXPECT_EQ(dos.CopyFile(folder / "host.txt", "A:\\HOST.TXT", &writeFailure), dos::kFileNotFound);
  EXPECT_EQ(writeFailure, dos::kWriteProtected);
  EXPECT_EQ(Checksum(image), bytes);
  EXPECT_EQ(Search("A:\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST_F(FatDriveTest, SwappedMissingAndForeignDiskettes) {
  // Another image put in place of the first is another diskette.
  const std::string other = folder / "b.img";
  MakeImage(other, "SECOND");
  // The image is replaced under the same path. The new label shows that the drive reads the image
  // afresh, not from what it read before.
  ASSERT_EQ(std::rename(other.c_str(), image.c_str()), 0);
  std::string label(11, ' ');
  int length = 0;
  ASSERT_EQ(dos.ReadVolumeLabel("A", label, length), 0);
  EXPECT_EQ(label.substr(0, static_cast<std::size_t>(length)), "SECOND");

  // No image: an empty drive.
  ASSERT_EQ(std::remove(image.c_str()), 0);
  int code = 0;
  Search("A:\\*.*", 0, &code);
  EXPECT_EQ(code, dos::kNotReady);
  // DriveFreeSpace reports -1 when no image is present.
  EXPECT_EQ(dos.DriveFreeSpace("A"), -1);

  // A file that is no diskette.
  folder.Write("a.img", std::string(4096, 'x'));
  Search("A:\\*.*", 0, &code);
  EXPECT_EQ(code, dos::kUnknownMedia);
  EXPECT_EQ(dos.ReadVolumeLabel("A", label, length), dos::kUnknownMedia);

  // An empty diskette.
  ASSERT_EQ(Sh("rm -f " + Quote(image) + "; mformat -C -f 360 -N 1 -i " + Quote(image) + " ::"), 0);
  EXPECT_EQ(dos.DriveFreeSpace("A"), 362496);
  // 7 asks for read-only, hidden and system entries as well, yet the empty diskette still has
  // none.
  Search("A:\\*.*", 7, &code);
  EXPECT_EQ(code, dos::kNoMoreFiles);
  EXPECT_EQ(dos.ReadVolumeLabel("A", label, length), dos::kNoMoreFiles);
}

TEST(FatSampleDisksTest, ScriptMakesTheSameDiskettesEveryTime) {
  TempFolder folder;
  const std::string script = std::string(QB_SOURCE_DIR) + "/scripts/make-sample-disks";
  // The script runs twice into separate folders; equal checksums below show that its output does
  // not vary between runs.
  ASSERT_EQ(Sh(Quote(script) + " " + Quote(folder / "one") + " >/dev/null"), 0);
  ASSERT_EQ(Sh(Quote(script) + " " + Quote(folder / "two") + " >/dev/null"), 0);
  for (const char* name : {"work1.img", "nolabel.img", "tree.img", "archives.img"}) {
    SCOPED_TRACE(name);
    const std::string image = folder / "one/" + name;
    EXPECT_EQ(Checksum(image), Checksum(folder / "two/" + name));
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }

  DosServices dos;
  dos.MapDrive('A', folder / "one/work1.img");
  std::string label(11, ' ');
  int length = 0;
  ASSERT_EQ(dos.ReadVolumeLabel("A", label, length), 0);
  // The label comes back padded with spaces to its full 11 characters.
  EXPECT_EQ(label, "WORK1      ");
  EXPECT_EQ(dos.FileExists("A:\\A.TXT"), dos::kTrue);
  EXPECT_EQ(dos.FileExists("A:\\B.TXT"), dos::kTrue);
  EXPECT_EQ(dos.FileExists("A:\\SUB\\C.TXT"), dos::kTrue);

  dos.MapDrive('B', folder / "one/nolabel.img");
  EXPECT_EQ(dos.ReadVolumeLabel("B", label, length), dos::kNoMoreFiles);

  dos.MapDrive('C', folder / "one/tree.img");
  ASSERT_EQ(dos.FindFirst("C:\\SECRET.TXT", dos::kAttrHidden), 0);
  // SECRET.TXT is found only because the search asks for hidden entries; it carries archive and
  // hidden.
  EXPECT_EQ(dos.FoundAttribute(), dos::kAttrArchive | dos::kAttrHidden);
  EXPECT_EQ(dos.DirectoryExists("C:\\DOCS\\LETTERS\\OLD"), dos::kTrue);

  dos.MapDrive('D', folder / "one/archives.img");
  for (const char* archive : {"D:\\PACK.ZIP", "D:\\SRC.ARC", "D:\\DOCS.LZH"}) {
    EXPECT_EQ(dos.FileExists(archive), dos::kTrue) << archive;
  }
}

}  // namespace
}  // namespace qb
