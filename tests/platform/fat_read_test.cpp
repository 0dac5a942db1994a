/*
 * Checks the FAT volume reader against what mtools, fsck and real diskettes say. Each test builds
 * an image with mformat, mkfs.fat and other mtools commands through Sh, opens it with Open, and
 * compares our listing, attributes, label, free bytes and file contents with mtools' view of the
 * same bytes. The format test runs once per Format row, one of them with the volume inside a
 * partition table. Other tests do the following: rewrite FAT12 entries by hand, blank the boot
 * sector, feed files that are no volume, or delete and relabel on a copy of a real diskette and
 * then check the result with mtools and fsck.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "fat_test_support.h"
#include "platform/fat_volume.h"

namespace qb {
namespace {

using namespace fattest;

// The files every test image holds, made on the host first.
void MakeSourceFiles(const TempFolder& dir) {
  WriteAll(dir / "a.txt", "first file\r\n");
  std::string big;
  // The letters vary, so a sector read from the wrong place or out of order shows up: i=0 gives
  // 'A', i=1 gives (7+0)%26=7, 'H', and i=13 gives (91+1)%26=14, 'O'. At 5000 bytes the file spans
  // several clusters.
  for (int i = 0; i < 5000; ++i) big += static_cast<char>('A' + (i * 7 + i / 13) % 26);
  WriteAll(dir / "b.txt", big);
  // An empty file owns no cluster chain, which is a case of its own for listing and free space.
  WriteAll(dir / "empty.dat", "");
}

// Fills an image through mtools: plain, hidden, read-only and system files,
// a long name, a name mtools stores with lower-case flags, a deleted file and
// two levels of subfolders.
void Populate(const TempFolder& dir, const std::string& image) {
  // Spliced between each mtools command and its arguments, so every command in the script names
  // the same image.
  const std::string i = " -i " + Quote(image) + " ";
  // set -e makes the shell stop at the first failing command, so the ASSERT below fails instead of
  // testing a half-filled image. -m keeps the host modification time. GONE.TXT is copied and then
  // deleted last, so it leaves a deleted entry behind. NEXT stays an empty folder.
  const std::string script = "set -e; cd " + Quote(dir.path()) +
                             ";"
                             "mcopy -m" +
                             i + "a.txt ::A.TXT; mcopy -m" + i +
                             "b.txt ::B.TXT;"
                             "mcopy -m" +
                             i + "a.txt ::GONE.TXT; mcopy -m" + i +
                             "a.txt ::lower.txt;"
                             "mcopy -m" +
                             i + "a.txt '::Long File Name.txt'; mcopy -m" + i +
                             "empty.dat ::EMPTY.DAT;"
                             "mcopy -m" +
                             i + "a.txt ::HIDDEN.SYS; mattrib" + i +
                             "+h +s ::HIDDEN.SYS;"
                             "mcopy -m" +
                             i + "a.txt ::RO.TXT; mattrib" + i +
                             "+r ::RO.TXT;"
                             "mmd" +
                             i + "::SUB; mcopy -m" + i + "b.txt ::SUB/C.TXT; mmd" + i +
                             "::SUB/DEEP;"
                             "mcopy -m" +
                             i + "a.txt ::SUB/DEEP/D.TXT; mmd" + i + "::NEXT; mdel" + i +
                             "::GONE.TXT";
  ASSERT_EQ(Sh(script), 0) << script;
}

// Builds a disk with a partition table whose first entry is a FAT16
// partition at 1 MiB, holding the volume in part.
void MakePartitionedDisk(const std::string& part, const std::string& disk) {
  // Divided by 512 below to give the partition's length in sectors.
  const auto volumeBytes = std::filesystem::file_size(part);
  // Zeros up to sector 2048, so the volume appended after them starts exactly at 2048*512 =
  // 1048576 bytes, where the entry says it starts.
  std::string mbr(1024 * 1024, '\0');
  std::string entry(16, '\0');
  // Byte 4 of a partition entry is its type; 0x06 marks FAT16.
  entry[4] = 0x06;
  const unsigned start = 2048, count = static_cast<unsigned>(volumeBytes / 512);
  // The start sector goes in bytes 8 to 11, little-endian, as two 16-bit halves: 2048 becomes 00
  // 08 00 00.
  entry.replace(8, 4, Le16Bytes(start & 0xFFFF) + Le16Bytes(start >> 16));
  // The sector count goes in bytes 12 to 15 the same way; a 20000 KiB volume gives 40000 sectors.
  entry.replace(12, 4, Le16Bytes(count & 0xFFFF) + Le16Bytes(count >> 16));
  // An empty entry first: the volume is found as the first FAT partition.
  mbr.replace(446 + 16, 16, entry);
  // The 0x55 0xAA signature at bytes 510 and 511 is what marks the sector as a boot record with a
  // partition table.
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  WriteAll(disk, mbr);
  // The volume is appended after the 1 MiB prefix, so the disk is the prefix followed by the
  // volume, byte for byte.
  ASSERT_EQ(Sh("cat " + Quote(part) + " >> " + Quote(disk)), 0);
}

// Attribute letters per path from `mattrib -/`, the path in capitals.
std::map<std::string, int> MtoolsAttributes(const std::string& image) {
  std::string text;
  Sh("mattrib -/ -i " + Quote(image) + " ::", &text);
  std::map<std::string, int> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("::/");
    // Only lines naming a path after "::/" and long enough to hold the attribute columns 2 to 7
    // are read; headers and blank lines fall out here.
    if (at == std::string::npos || at < 8) continue;
    int attr = 0;
    // mattrib prints one letter per attribute in fixed columns: A at 2, S at 5, H at 6 and R at 7.
    // Each letter is mapped to the DOS bit that the volume reports.
    if (line[2] == 'A') attr |= dos::kAttrArchive;
    if (line[5] == 'S') attr |= dos::kAttrSystem;
    if (line[6] == 'H') attr |= dos::kAttrHidden;
    if (line[7] == 'R') attr |= dos::kAttrReadOnly;
    // The key is upper-cased to match the volume's 8.3 names. The root's own line yields the empty
    // key that the test erases.
    out[Upper(line.substr(at + 3))] = attr;
  }
  return out;
}

// Builds the same path-to-attributes map from the volume, walking folders depth first with "/"
// between the parts, to compare with MtoolsAttributes.
void OurAttributes(Volume& volume, const DosPath& dir, const std::string& prefix,
                   std::map<std::string, int>& out) {
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume.List(dir, entries), 0);
  for (const DirEntry& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    // 0x27 keeps read-only, hidden, system and archive. It drops the directory and volume bits,
    // which mattrib's letters do not show.
    out[prefix + e.name] = e.attribute & 0x27;
    if (e.attribute & dos::kAttrDirectory) {
      DosPath sub = dir;
      sub.push_back(e.name);
      OurAttributes(volume, sub, prefix + e.name + "/", out);
    }
  }
}

// One kind of image to test. fatBits is the FAT width the volume must detect, and partitioned
// wraps the volume in a partition table.
struct Format {
  const char* name;
  const char* command;  // IMG stands for the image
  int fatBits;
  bool partitioned;
};

class FatFormatTest : public ::testing::TestWithParam<Format> {};

TEST_P(FatFormatTest, ListingLabelAttributesAndFreeSpaceMatchMtools) {
  const Format& f = GetParam();
  TempFolder dir;
  MakeSourceFiles(dir);
  const std::string fs = dir / "fs.img";
  std::string command = f.command;
  // Only the first IMG is replaced with the quoted image path.
  command.replace(command.find("IMG"), 3, Quote(fs));
  ASSERT_EQ(Sh(command + " >/dev/null 2>&1"), 0) << command;
  Populate(dir, fs);
  // mtools always reads fs, the bare volume, while the volume under test may open the partitioned
  // disk. Equal answers therefore show that the partition offset was found.
  std::string image = fs;
  if (f.partitioned) {
    image = dir / "disk.img";
    MakePartitionedDisk(fs, image);
  }

  int code = -1;
  auto volume = Open(image, &code);
  ASSERT_EQ(code, 0);
  // Checks that the FAT width was detected from the image, not just that it opened.
  EXPECT_EQ(dynamic_cast<FatVolume&>(*volume).geometry().fatBits, f.fatBits);

  Listing ours;
  ASSERT_EQ(OurListing(*volume, {}, ours), 0);
  const Listing theirs = MdirListing(fs);
  // Guards the comparison: an empty mdir result would otherwise make an empty listing pass.
  ASSERT_EQ(theirs.size(), 4u);  // the root, SUB, SUB/DEEP, NEXT
  EXPECT_EQ(ours, theirs);

  // Names are the stored bytes: the lower-case flags do not show.
  std::vector<DirEntry> root;
  ASSERT_EQ(volume->List({}, root), 0);
  std::vector<std::string> names;
  for (const DirEntry& e : root) names.push_back(e.name);
  // "lower.txt" and the long name show only as their stored 8.3 forms.
  EXPECT_NE(std::find(names.begin(), names.end(), "LOWER.TXT"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "LONGFI~1.TXT"), names.end());

  // mattrib shows long names; the one long-named file is left out of the
  // comparison, and mattrib's line for the root itself too.
  std::map<std::string, int> attributes;
  OurAttributes(*volume, {}, "", attributes);
  // erase returning 1 proves the short-named entry was there to leave out.
  EXPECT_EQ(attributes.erase("LONGFI~1.TXT"), 1u);
  std::map<std::string, int> mattrib = MtoolsAttributes(fs);
  mattrib.erase("LONG FILE NAME.TXT");
  mattrib.erase("");
  EXPECT_EQ(attributes, mattrib);
  // mcopy sets archive, and mattrib added hidden and system.
  EXPECT_EQ(attributes["HIDDEN.SYS"], dos::kAttrArchive | dos::kAttrHidden | dos::kAttrSystem);

  std::string label;
  EXPECT_EQ(volume->ReadLabel(label), 0);
  EXPECT_EQ(label, "WORK1");
  EXPECT_EQ(label, MtoolsLabel(fs));

  std::uint64_t freeBytes = 0;
  ASSERT_EQ(volume->FreeSpace(freeBytes), 0);
  EXPECT_EQ(static_cast<long long>(freeBytes), MtoolsFreeBytes(fs));

  // A file spread over several clusters reads back whole, and in pieces that
  // cross cluster boundaries.
  const std::string expected = ReadAll(dir / "b.txt");
  std::unique_ptr<FileReader> reader;
  // Lower-case path parts still find SUB and C.TXT, so lookup ignores case.
  ASSERT_EQ(volume->OpenFile({"sub", "c.txt"}, reader), 0);
  EXPECT_EQ(reader->Size(), expected.size());
  // 100 bytes larger than the file, so the returned count, not the buffer size, shows where the
  // file ends.
  std::string whole(expected.size() + 100, '\0');
  std::size_t count = 0;
  ASSERT_EQ(reader->ReadAt(0, whole.data(), whole.size(), count), 0);
  EXPECT_EQ(count, expected.size());
  EXPECT_EQ(whole.substr(0, count), expected);
  // Offsets 511, 2047 and 4095 sit at the last byte of a sector or cluster. At 4990 only 10 bytes
  // remain, and substr trims the expected text to the same 10.
  for (std::uint32_t offset : {0u, 511u, 1000u, 2047u, 4095u, 4990u}) {
    std::string piece(700, '\0');
    ASSERT_EQ(reader->ReadAt(offset, piece.data(), piece.size(), count), 0);
    EXPECT_EQ(piece.substr(0, count), expected.substr(offset, 700)) << offset;
  }
  // Reading at offset 5000, the file's size, succeeds and returns nothing.
  ASSERT_EQ(reader->ReadAt(5000, whole.data(), 10, count), 0);
  EXPECT_EQ(count, 0u);
}

// mkfs.fat's last argument is the size in KiB. At one sector per cluster, 40000 KiB gives 80000
// sectors, enough clusters for a FAT32 volume. The lambda names each case after Format::name.
INSTANTIATE_TEST_SUITE_P(
    FatFormats, FatFormatTest,
    ::testing::Values(
        Format{"Fat12Diskette", "mformat -C -f 1440 -v WORK1 -N 1234ABCD -i IMG ::", 12, false},
        Format{"Fat16", "mkfs.fat -C -F 16 -i 1234ABCD -n WORK1 IMG 20000", 16, false},
        Format{"Fat32", "mkfs.fat -C -F 32 -s 1 -i 1234ABCD -n WORK1 IMG 40000", 32, false},
        Format{"Fat16InPartition", "mkfs.fat -C -F 16 -i 1234ABCD -n WORK1 IMG 20000", 16, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

class FatRealDiskTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FatRealDiskTest, ListsExactlyAsMdir) {
  const std::string image = std::string(QB_REALDISKS_DIR) + "/" + GetParam();
  // The real diskettes are optional; without the file the test is skipped, not failed.
  if (!std::filesystem::exists(image)) GTEST_SKIP() << "no " << image;
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  Listing ours;
  ASSERT_EQ(OurListing(*volume, {}, ours), 0);
  const Listing theirs = MdirListing(image);
  ASSERT_GT(theirs.size(), 1u);
  EXPECT_EQ(ours, theirs);
  std::uint64_t freeBytes = 0;
  ASSERT_EQ(volume->FreeSpace(freeBytes), 0);
  EXPECT_EQ(static_cast<long long>(freeBytes), MtoolsFreeBytes(image));
  std::string label;
  const int rc = volume->ReadLabel(label);
  const std::string mtools = MtoolsLabel(image);
  // With no label in mtools' view, ReadLabel must report no more files instead of an empty label.
  if (mtools.empty()) {
    EXPECT_EQ(rc, dos::kNoMoreFiles);
  } else {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(label, mtools);
  }
}

INSTANTIATE_TEST_SUITE_P(FatRealDisks, FatRealDiskTest,
                         ::testing::Values("freedos722.img", "kolibri.img"),
                         [](const auto& testInfo) {
                           std::string n = testInfo.param;
                           return n.substr(0, n.find('.'));
                         });

TEST(FatRealDiskNamesTest, FreedosLabelAndLongNamesAsDosShowsThem) {
  const std::string image = std::string(QB_REALDISKS_DIR) + "/freedos722.img";
  if (!std::filesystem::exists(image)) GTEST_SKIP();
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  std::string label;
  ASSERT_EQ(volume->ReadLabel(label), 0);
  EXPECT_EQ(label, "FREEDOS");
  DirEntry entry;
  // Only the 8.3 name is found, and the long name sierpinski.com is not. The 63-byte size comes
  // from the stored entry.
  EXPECT_EQ(volume->Stat({"SIERPI~1.COM"}, entry), 0);
  EXPECT_EQ(entry.size, 63u);
  EXPECT_EQ(volume->Stat({"sierpinski.com"}, entry), dos::kFileNotFound);
  EXPECT_EQ(volume->Stat({"games", "tetris.com"}, entry), 0);
  EXPECT_EQ(volume->Stat({"nodir", "tetris.com"}, entry), dos::kPathNotFound);
  // A file used as a folder in the middle of a path gives path-not-found, not file-not-found.
  EXPECT_EQ(volume->Stat({"KERNEL.SYS", "X"}, entry), dos::kPathNotFound);
  // The empty path is the root, reported as a plain directory.
  EXPECT_EQ(volume->Stat({}, entry), 0);
  EXPECT_EQ(entry.attribute, dos::kAttrDirectory);
  std::vector<DirEntry> entries;
  EXPECT_EQ(volume->List({"KERNEL.SYS"}, entries), dos::kPathNotFound);
}

// Free and used clusters in every mix of the two FAT12 entries that share
// three bytes, counted as mtools counts them.
TEST(FatFreeSpaceTest, ScatteredFreeClustersOfEverySize) {
  // Each size has its own FAT length and cluster count, so the patching below hits different entry
  // counts.
  for (const int kilobytes : {360, 720, 1440, 2880}) {
    SCOPED_TRACE(kilobytes);
    TempFolder dir;
    const std::string image = dir / "scattered.img";
    ASSERT_EQ(Sh("mformat -C -f " + std::to_string(kilobytes) + " -N 1 -i " + Quote(image) + " ::"),
              0);
    std::string bytes = ReadAll(image);
    const auto le16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
             static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    // Boot sector fields: bytes per sector at 11, sectors per FAT at 22, reserved sectors at 14
    // and the number of FATs at byte 16.
    const unsigned sectorBytes = le16(11);
    const unsigned fatBytes = le16(22) * sectorBytes;
    // A FAT12 entry takes 1.5 bytes, so a FAT of 1536 bytes holds 1024 entries. This can be more
    // than the volume has clusters, so entries past the last cluster get patched too.
    const unsigned clusters = fatBytes * 2 / 3;
    for (unsigned fat = 0; fat < static_cast<unsigned char>(bytes[16]); ++fat) {
      // Each FAT copy starts after the reserved sectors and the copies before it; all copies are
      // changed alike.
      const std::size_t base = le16(14) * sectorBytes + fat * fatBytes;
      for (unsigned cluster = 2; cluster < clusters; ++cluster) {
        // Runs of both kinds and lone entries, past the last cluster too;
        // used entries (chain ends and clusters of the volume) with a zero
        // byte or nibble in each place.
        constexpr unsigned kUsed[] = {0xFFF, 0x003, 0x010, 0x100, 0x00F, 0x0F0, 0x200, 0x800};
        // Roughly one entry in three becomes free, in an uneven pattern that gives runs of free
        // and used entries.
        const unsigned value =
            (cluster * 7 / 5 + cluster / 11) % 3 == 0 ? 0 : kUsed[cluster * 5 % std::size(kUsed)];
        // Entry n begins at byte n*3/2: cluster 4 uses bytes 6 and 7, low 12 bits; cluster 5 uses
        // bytes 7 and 8, high 12 bits.
        const std::size_t at = base + cluster * 3 / 2;
        unsigned pair = le16(at);
        // Keeps the neighbour's nibble that shares the byte: the low nibble for an odd cluster,
        // the top nibble for an even one.
        pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
        bytes[at] = static_cast<char>(pair & 0xFF);
        bytes[at + 1] = static_cast<char>(pair >> 8);
      }
    }
    {
      // The inner block closes the stream, flushing the patched image before Open reads it.
      std::ofstream out(image, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    auto volume = Open(image);
    ASSERT_NE(volume, nullptr);
    std::uint64_t freeBytes = 0;
    ASSERT_EQ(volume->FreeSpace(freeBytes), 0);
    EXPECT_EQ(static_cast<long long>(freeBytes), MtoolsFreeBytes(image));
    // Makes sure the pattern left free clusters, so the mtools comparison is not between two
    // zeros.
    EXPECT_GT(freeBytes, 0u);
  }
}

TEST(FatFreeSpaceTest, EmptyDiskettesOfEverySize) {
  struct Case {
    int kilobytes;
    long long freeBytes;
  };
  // 362496 is what DOS reports for an empty 360K diskette.
  for (const Case c :
       {Case{360, 362496}, Case{720, -1}, Case{1200, -1}, Case{1440, -1}, Case{2880, -1}}) {
    TempFolder dir;
    const std::string image = dir / "empty.img";
    ASSERT_EQ(
        Sh("mformat -C -f " + std::to_string(c.kilobytes) + " -N 1 -i " + Quote(image) + " ::"), 0);
    auto volume = Open(image);
    ASSERT_NE(volume, nullptr) << c.kilobytes;
    std::uint64_t freeBytes = 0;
    ASSERT_EQ(volume->FreeSpace(freeBytes), 0);
    EXPECT_EQ(static_cast<long long>(freeBytes), MtoolsFreeBytes(image)) << c.kilobytes;
    // -1 marks sizes where only the mtools comparison is made.
    if (c.freeBytes >= 0) {
      EXPECT_EQ(static_cast<long long>(freeBytes), c.freeBytes);
    }
    std::string label;
    // A freshly formatted diskette has no label entry and an empty root.
    EXPECT_EQ(volume->ReadLabel(label), dos::kNoMoreFiles);
    std::vector<DirEntry> entries;
    EXPECT_EQ(volume->List({}, entries), 0);
    EXPECT_TRUE(entries.empty());
  }
}

TEST(FatLabelTest, ElevenCharacterLabelArrivesWhole) {
  TempFolder dir;
  const std::string image = dir / "l.img";
  ASSERT_EQ(Sh("mformat -C -f 360 -N 1 -i " + Quote(image) + " :: && mlabel -i " + Quote(image) +
               " ::BACKUPDISK1"),
            0);
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  std::string label;
  ASSERT_EQ(volume->ReadLabel(label), 0);
  EXPECT_EQ(label, "BACKUPDISK1");
  // The label is no file: neither listed nor found by name.
  std::vector<DirEntry> entries;
  ASSERT_EQ(volume->List({}, entries), 0);
  EXPECT_TRUE(entries.empty());
  DirEntry entry;
  // "BACKUPDI.SK1" is the label split as 8.3; since the label is not a file, the lookup misses it.
  EXPECT_EQ(volume->Stat({"BACKUPDI.SK1"}, entry), dos::kFileNotFound);
}

TEST(FatOpenTest, WhatHoldsNoVolume) {
  TempFolder dir;
  WriteAll(dir / "zeros.img", std::string(368640, '\0'));
  WriteAll(dir / "text.img", "just some text, no diskette here\n");
  WriteAll(dir / "tiny.img", "x");
  struct Case {
    std::string path;
    int code;
  };
  // Zeros, text and a one-byte file all exist but hold no volume, giving unknown media. A missing
  // file gives not ready, like an empty drive.
  for (const Case& c :
       {Case{dir / "zeros.img", dos::kUnknownMedia}, Case{dir / "text.img", dos::kUnknownMedia},
        Case{dir / "tiny.img", dos::kUnknownMedia}, Case{dir / "missing.img", dos::kNotReady}}) {
    int code = -1;
    auto volume = Open(c.path, &code);
    EXPECT_EQ(code, c.code) << c.path;
    EXPECT_EQ(volume, nullptr);
  }
}

TEST(FatOpenTest, OldDisketteWithoutParameterBlock) {
  // The first DOS wrote no parameter block; the FAT's media byte and the
  // image size tell the format.
  TempFolder dir;
  MakeSourceFiles(dir);
  const std::string image = dir / "old.img";
  ASSERT_EQ(Sh("mformat -C -f 360 -N 1 -i " + Quote(image) + " :: && mcopy -i " + Quote(image) +
               " " + Quote(dir / "b.txt") + " ::B.TXT"),
            0);
  const Listing before = MdirListing(image);
  // Zeroing the first 64 bytes wipes the jump, OEM name and parameter block, so the format must
  // come from elsewhere.
  Patch(image, 0, std::string(64, '\0'));
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  Listing ours;
  ASSERT_EQ(OurListing(*volume, {}, ours), 0);
  EXPECT_EQ(ours, before);
  std::uint64_t freeBytes = 0;
  ASSERT_EQ(volume->FreeSpace(freeBytes), 0);
  // An empty 360K diskette has 362496 free bytes. b.txt's 5000 bytes, rounded up to whole
  // clusters, take 5120 of them.
  EXPECT_EQ(freeBytes, 362496u - 5120u);
}

TEST(FatRealDiskWriteTest, FreedosCopyTakesADeletionAndANewLabel) {
  const std::string original = std::string(QB_REALDISKS_DIR) + "/freedos722.img";
  if (!std::filesystem::exists(original)) GTEST_SKIP();
  TempFolder folder;
  const std::string image = folder / "freedos.img";
  // Works on a copy, so the shared real diskette is never changed.
  std::filesystem::copy_file(original, image);
  // The copy may keep the source's read-only permissions, so the owner write bit is added before
  // writing.
  std::filesystem::permissions(image, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  const long long before = MtoolsFreeBytes(image);

  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(volume->DeleteFile({"GAMES", "TETRIS.COM"}), 0);  // long name tetris.com
  std::string text;
  Sh("mdir -a -i " + Quote(image) + " ::/games", &text);
  EXPECT_EQ(text.find("TETRIS"), std::string::npos) << text;
  EXPECT_NE(text.find("SNAKE"), std::string::npos) << text;
  // Deleting TETRIS.COM freed exactly 2048 bytes, as mtools counts them.
  EXPECT_EQ(MtoolsFreeBytes(image) - before, 2048);

  // The boot sector had no label while the root had one; writing the label
  // puts it in both, and fsck has nothing left to say.
  ASSERT_EQ(volume->WriteLabel("FREEDOS2   "), 0);
  EXPECT_EQ(MtoolsLabel(image), "FREEDOS2");
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
}

}  // namespace
}  // namespace qb
