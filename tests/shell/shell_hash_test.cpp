// The digests and bad sectors add records in the index: each file's CRC32,
// MD5 and SHA-1, size and byte runs as sleuthkit's fiwalk reads the same
// image, the image's digests as sha1sum and md5sum give them (and a
// compressed image's decoded sectors'), and the files a bad sector touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "command/index_upkeep.h"
#include "index/collection_index.h"
#include "platform/bad_sectors.h"
#include "platform/content_hash.h"
#include "platform/damaged_image_support.h"
#include "shell/shell_test_support.h"
#include "support/catalog_reads.h"
#include "support/image_tools.h"

namespace qb::shelltest {
namespace {

using fattest::Quote;
using test::ToolFile;
using test::ToolFiles;
using test::ToolOutput;

// The first word a tool prints for file ("sha1sum", "md5sum"), or a
// python zlib CRC-32.
std::string Sum(const std::string& tool, const std::string& file) {
  const std::string out = ToolOutput(tool + " " + Quote(file));
  return out.substr(0, out.find_first_of(" \n"));
}
std::string Crc32Of(const std::string& file) {
  return Sum(
      "python3 -c 'import sys,zlib;print(\"%08x\"%zlib.crc32(open(sys.argv[1],\"rb\").read()))'",
      file);
}

std::string RunText(const ByteRun& run) {
  return std::to_string(run.fileOffset) + " " + std::to_string(run.imageOffset) + " " +
         std::to_string(run.length);
}

class ShellHashTest : public ShellTest {
 protected:
  std::string CopyRealDisk(const std::string& name) const {
    const std::string copy = temp / name;
    std::filesystem::copy_file(std::string(QB_REALDISKS_DIR) + "/" + name, copy);
    return copy;
  }

  // What the index holds of disk, as current rows of the default catalog.
  DiskRows Indexed(const std::string& disk) const {
    Catalog catalog;
    EXPECT_TRUE(catalog.LoadForReading(home, "EMPTY.QX7").ok());
    std::vector<CatalogDisk> keys;
    EXPECT_TRUE(test::ReadInto(CatalogIndexKeys(catalog), keys));
    Result<CollectionIndex::Opened> opened = CollectionIndex::Open(home, "EMPTY");
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return {};
    Result<IndexView> view = opened->index.View(keys);
    EXPECT_TRUE(view.ok());
    if (!view.ok()) return {};
    for (std::size_t order = 0; order < keys.size(); ++order) {
      if (keys[order].name != disk) continue;
      Result<DiskRows> rows = view->ReadDisk(order, true);
      EXPECT_TRUE(rows.ok());
      EXPECT_EQ(rows->state, DiskState::kCurrent);
      return rows.ok() ? std::move(rows).value() : DiskRows{};
    }
    ADD_FAILURE() << disk << " is not catalogued";
    return {};
  }
};

// Every file of a made image with folders and fragmented files and of the
// two real diskettes: its size, digests and byte runs as fiwalk gives them;
// the image's digests as the tools give them.
TEST_F(ShellHashTest, AddRecordsEachFileAsFiwalkReadsItAndTheImageAsTheToolsHashIt) {
  const std::string made = MakeImage("made.img", "MADE",
                                     {{"ONE.TXT", std::string(2500, 'a')},
                                      {"TWO.TXT", std::string(1500, 'b')},
                                      {"SUB/THREE.DAT", std::string(700, 'c')},
                                      {"SUB/DEEP/FOUR.BIN", std::string(9000, 'd')},
                                      {"EMPTY.TXT", ""}});
  // Fragmented: a file deleted and a larger one written over its hole.
  temp.Write("big", std::string(7000, 'e'));
  ASSERT_EQ(fattest::Sh("mdel -i " + Quote(made) + " ::TWO.TXT && mcopy -i " + Quote(made) + " " +
                        Quote(temp / "big") + " ::SUB/BIG.DAT"),
            0);
  ASSERT_EQ(fattest::Sh("fsck.fat -n " + Quote(made) + " >/dev/null"), 0);
  struct Case {
    std::string image;
    std::string disk;
  };
  const std::vector<Case> cases = {{made, "MADE"},
                                   {CopyRealDisk("freedos722.img"), "FREEDOS"},
                                   {CopyRealDisk("kolibri.img"), "KOLIBRI"}};
  for (const Case& c : cases) {
    const testing::RunResult added = Quill({"add", "--quiet", "--label-from-name", c.image});
    ASSERT_EQ(added.status, 0) << added.errors;
    EXPECT_EQ(added.errors, "");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    const std::map<std::string, ToolFile> tools = ToolFiles(c.image);
    const DiskRows rows = Indexed(c.disk);
    EXPECT_TRUE(rows.disk.hashed);
    EXPECT_EQ(rows.disk.image.sha1, Sum("sha1sum", c.image));
    EXPECT_EQ(rows.disk.image.md5, Sum("md5sum", c.image));
    ASSERT_TRUE(rows.disk.image.crc32.has_value());
    EXPECT_EQ(Crc32Text(*rows.disk.image.crc32), Crc32Of(c.image));
    EXPECT_FALSE(rows.disk.decodedSize.has_value());
    EXPECT_TRUE(rows.disk.badSectors.empty());
    std::size_t files = 0;
    for (const IndexedEntry& entry : rows.entries) {
      if (entry.member) continue;
      SCOPED_TRACE(entry.path);
      ++files;
      const auto tool = tools.find(entry.path);
      ASSERT_NE(tool, tools.end());
      EXPECT_EQ(entry.size, tool->second.size);
      // fiwalk gives no digests of an empty file.
      EXPECT_EQ(entry.hashes.md5,
                entry.size == 0 ? "d41d8cd98f00b204e9800998ecf8427e" : tool->second.md5);
      EXPECT_EQ(entry.hashes.sha1,
                entry.size == 0 ? "da39a3ee5e6b4b0d3255bfef95601890afd80709" : tool->second.sha1);
      ASSERT_TRUE(entry.hashes.crc32.has_value());
      EXPECT_EQ(Crc32Text(*entry.hashes.crc32), tool->second.crc32);
      std::vector<std::string> runs;
      for (const ByteRun& run : entry.runs) runs.push_back(RunText(run));
      EXPECT_EQ(runs, tool->second.runs);
      EXPECT_FALSE(entry.onBadSector);
    }
    EXPECT_GT(files, 4u);
  }
  // The made image is as meant: a file in pieces, an empty one.
  const std::map<std::string, ToolFile> tools = ToolFiles(made);
  EXPECT_GE(tools.at("\\SUB\\BIG.DAT").runs.size(), 2u);
  EXPECT_EQ(tools.at("\\EMPTY.TXT").size, 0);
}

// A compressed image: its own digests as stored, and its decoded sectors'
// as those of the raw image it holds; --no-hash records none of them.
TEST_F(ShellHashTest, ACompressedImageIsKnownByItsDecodedSectorsAndNoHashTakesNone) {
  const std::string raw = MakeImage("packed.img", "PACKED", {{"A.TXT", "alpha"}});
  ASSERT_EQ(fattest::Sh("gzip -k -n " + Quote(raw)), 0);
  const std::string packed = raw + ".gz";
  const std::string plain = MakeImage("plain.img", "PLAIN", {{"B.TXT", "beta"}});
  ASSERT_EQ(Quill({"add", "--quiet", packed}).status, 0);
  ASSERT_EQ(Quill({"add", "--quiet", "--no-hash", plain}).status, 0);

  const DiskRows gz = Indexed("PACKED");
  EXPECT_TRUE(gz.disk.hashed);
  EXPECT_EQ(gz.disk.image.sha1, Sum("sha1sum", packed));
  EXPECT_EQ(gz.disk.image.md5, Sum("md5sum", packed));
  EXPECT_EQ(gz.disk.decoded.sha1, Sum("sha1sum", raw));
  EXPECT_EQ(gz.disk.decoded.md5, Sum("md5sum", raw));
  ASSERT_TRUE(gz.disk.decoded.crc32.has_value());
  EXPECT_EQ(Crc32Text(*gz.disk.decoded.crc32), Crc32Of(raw));
  EXPECT_EQ(gz.disk.decodedSize, std::filesystem::file_size(raw));
  ASSERT_EQ(gz.entries.size(), 1u);
  EXPECT_EQ(gz.entries[0].hashes.sha1, "be76331b95dfc399cd776d2fc68021e0db03cc4f");  // "alpha"

  const DiskRows bare = Indexed("PLAIN");
  EXPECT_FALSE(bare.disk.hashed);
  EXPECT_EQ(bare.disk.image, Hashes{});
  ASSERT_EQ(bare.entries.size(), 1u);
  EXPECT_EQ(bare.entries[0].hashes, Hashes{});
}

// The filler of a sector that could not be imaged, in one cluster of one
// file: that file alone is flagged (and left without digests, its bytes
// being none of the diskette's), the sector recorded, the PATH told, and
// the rest of the run catalogued.
TEST_F(ShellHashTest, TheFillerInOneFilesClusterFlagsThatFileAlone) {
  const std::string bad = MakeImage("bad.img", "BAD",
                                    {{"BEFORE.TXT", std::string(3000, 'p')},
                                     {"HIT.DAT", std::string(5000, 'q')},
                                     {"SUB/AFTER.TXT", std::string(2000, 'r')}});
  const std::string good = MakeImage("good.img", "GOOD", {{"FINE.TXT", "fine"}});
  const std::map<std::string, ToolFile> tools = ToolFiles(bad);
  // The second sector of HIT.DAT's bytes.
  std::istringstream first(tools.at("\\HIT.DAT").runs.at(0));
  std::uint64_t fileOffset = 0, imageOffset = 0;
  first >> fileOffset >> imageOffset;
  const std::uint64_t hit = imageOffset + 512;
  {
    std::fstream image(bad, std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(static_cast<std::streamoff>(hit));
    for (int i = 0; i < 512 / 16; ++i) image.write(kBadSectorFiller, kBadSectorFillerBytes);
  }
  const testing::RunResult added = Quill({"add", "--quiet", bad, good});
  EXPECT_EQ(added.status, 0) << added.errors;
  EXPECT_EQ(added.errors, bad + ": disk BAD added to database; 1 file on bad sectors\n");
  EXPECT_EQ(added.output, "2 added, 0 updated, 0 skipped\n");

  const DiskRows rows = Indexed("BAD");
  ASSERT_EQ(rows.disk.badSectors.size(), 1u);
  EXPECT_EQ(rows.disk.badSectors[0].offset, static_cast<std::int64_t>(hit));
  // 1.44M: 18 sectors a track, 2 heads.
  const std::int64_t lba = static_cast<std::int64_t>(hit / 512);
  EXPECT_EQ(rows.disk.badSectors[0].cylinder, lba / 36);
  EXPECT_EQ(rows.disk.badSectors[0].head, (lba / 18) % 2);
  EXPECT_EQ(rows.disk.badSectors[0].sector, lba % 18 + 1);
  EXPECT_TRUE(rows.disk.hashed);
  std::vector<std::string> flagged;
  for (const IndexedEntry& entry : rows.entries) {
    if (entry.onBadSector) flagged.push_back(entry.path);
    if (entry.path == "\\HIT.DAT") {
      EXPECT_EQ(entry.hashes, Hashes{});
    } else {
      EXPECT_EQ(entry.hashes.sha1, tools.at(entry.path).sha1) << entry.path;
    }
  }
  EXPECT_EQ(flagged, std::vector<std::string>{"\\HIT.DAT"});
  EXPECT_EQ(Indexed("GOOD").entries.size(), 1u);
}

// An archival image whose record of one sector of HIT.DAT says it was
// unavailable, or read with a data error: that file alone is flagged; its
// digests are those of the bytes read when the image holds them, none when
// it holds none; the decoded image is hashed as it reads.
TEST_F(ShellHashTest, AnArchivalImagesMarkedSectorFlagsItsFileAlone) {
  struct Case {
    const char* what;
    const char* type;  // dsktrans's
    damagetest::RecordMark mark;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"ImageDisk unavailable", "imd", damagetest::RecordMark::kUnavailable, false},
      {"ImageDisk data error", "imd", damagetest::RecordMark::kDataError, true},
      {"TeleDisk CRC error", "tele", damagetest::RecordMark::kCrcError, true},
      {"TeleDisk no data", "tele", damagetest::RecordMark::kNoData, false},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string label = "ARCH" + std::to_string(n);
    const std::string raw = MakeImage(label + ".img", label,
                                      {{"BEFORE.TXT", std::string(3000, 'p')},
                                       {"HIT.DAT", std::string(5000, 'q')},
                                       {"SUB/AFTER.TXT", std::string(2000, 'r')}});
    const std::map<std::string, ToolFile> tools = ToolFiles(raw);
    std::istringstream first(tools.at("\\HIT.DAT").runs.at(0));
    std::uint64_t fileOffset = 0, imageOffset = 0;
    first >> fileOffset >> imageOffset;
    const std::uint64_t hit = imageOffset + 1024;
    const std::string archival = temp / (label + ".archival");
    ASSERT_EQ(fattest::Sh(std::string("dsktrans -otype ") + c.type + " " + Quote(raw) + " " +
                          Quote(archival) + " >/dev/null 2>&1"),
              0);
    const bool marked =
        std::string(c.type) == "imd"
            ? damagetest::MarkImageDiskSector(archival, damagetest::DisketteAddress(hit), c.mark)
            : damagetest::MarkTeleDiskSector(archival, damagetest::DisketteAddress(hit), c.mark);
    ASSERT_TRUE(marked);
    const testing::RunResult added = Quill({"add", "--quiet", archival});
    EXPECT_EQ(added.status, 0) << added.errors;
    EXPECT_EQ(added.errors,
              archival + ": disk " + label + " added to database; 1 file on bad sectors\n");

    const DiskRows rows = Indexed(label);
    ASSERT_EQ(rows.disk.badSectors.size(), 1u);
    EXPECT_EQ(rows.disk.badSectors[0].offset, static_cast<std::int64_t>(hit));
    EXPECT_EQ(rows.disk.image.sha1, Sum("sha1sum", archival));
    EXPECT_EQ(rows.disk.decodedSize, std::filesystem::file_size(raw));
    // The sector the image holds no data of reads as zeros in the decoded
    // image; one read with a data error holds what was read then.
    EXPECT_EQ(rows.disk.decoded.sha1 == Sum("sha1sum", raw), c.readable);
    EXPECT_TRUE(rows.disk.hashed);
    std::vector<std::string> flagged;
    for (const IndexedEntry& entry : rows.entries) {
      if (entry.onBadSector) flagged.push_back(entry.path);
      const bool hashed = entry.path != "\\HIT.DAT" || c.readable;
      EXPECT_EQ(entry.hashes.sha1, hashed ? tools.at(entry.path).sha1 : "") << entry.path;
    }
    EXPECT_EQ(flagged, std::vector<std::string>{"\\HIT.DAT"});
  }
}

// export --full and info give each file's digests and flag, and the
// diskette's digests and bad sectors, as the index holds them; a file the
// index has no current row of has empty cells.
TEST_F(ShellHashTest, ExportFullAndInfoGiveTheDigestsAndTheBadSectors) {
  const std::string image =
      MakeImage("bad.img", "BAD", {{"GOOD.TXT", "good"}, {"HIT.DAT", std::string(2048, 'h')}});
  std::istringstream first(ToolFiles(image).at("\\HIT.DAT").runs.at(0));
  std::uint64_t fileOffset = 0, imageOffset = 0;
  first >> fileOffset >> imageOffset;
  {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(imageOffset));
    for (int i = 0; i < 512 / 16; ++i) file.write(kBadSectorFiller, kBadSectorFillerBytes);
  }
  ASSERT_EQ(Quill({"add", "--quiet", image}).status, 0);
  const std::string goodSha1 = Sum("sha1sum", temp.Write("good", "good"));
  const std::string goodMd5 = Sum("md5sum", temp / "good");
  const std::string goodCrc = Crc32Of(temp / "good");

  // --full adds its cells after the rows without it.
  std::vector<std::string> plain = Lines(Quill({"export", "--format", "csv"}).output);
  ASSERT_EQ(plain.size(), 3u);
  for (std::string& line : plain) line.pop_back();  // the \r
  const std::map<std::string, ToolFile> tools = ToolFiles(image);
  const testing::RunResult csv = Quill({"export", "--format", "csv", "--full"});
  ASSERT_EQ(csv.status, 0) << csv.errors;
  EXPECT_EQ(Lines(csv.output),
            (std::vector<std::string>{
                plain[0] + ",path,long_name,size,date,attributes,archive,crc32,md5,sha1,bad\r",
                plain[1] + ",\\GOOD.TXT,,4," + tools.at("\\GOOD.TXT").stamp + ",A,," + goodCrc +
                    "," + goodMd5 + "," + goodSha1 + ",0\r",
                plain[2] + ",\\HIT.DAT,,2048," + tools.at("\\HIT.DAT").stamp + ",A,,,,,1\r"}));

  const std::vector<std::string> files =
      JsonLines(Quill({"export", "--format", "json", "--full"}).output, "d[0]['files']",
                {"path", "crc32", "md5", "sha1", "bad"});
  EXPECT_EQ(files, (std::vector<std::string>{
                       "\\GOOD.TXT\t" + goodCrc + "\t" + goodMd5 + "\t" + goodSha1 + "\tFalse",
                       "\\HIT.DAT\t~\t~\t~\tTrue"}));

  const std::vector<std::string> source =
      JsonLines(Quill({"info", "--json", "BAD"}).output, "[d['source']]",
                {"hashed", "image", "decoded", "bad_sectors"});
  const std::int64_t lba = static_cast<std::int64_t>(imageOffset / 512);
  EXPECT_EQ(source, (std::vector<std::string>{
                        "True\t{'size': 1474560, 'crc32': '" + Crc32Of(image) + "', 'md5': '" +
                        Sum("md5sum", image) + "', 'sha1': '" + Sum("sha1sum", image) +
                        "'}\t~\t[{'cylinder': " + std::to_string(lba / 36) +
                        ", 'head': " + std::to_string((lba / 18) % 2) +
                        ", 'sector': " + std::to_string(lba % 18 + 1) +
                        ", 'offset': " + std::to_string(imageOffset) + "}]"}));

  const testing::RunResult info = Quill({"info", "BAD"});
  ASSERT_EQ(info.status, 0) << info.errors;
  const std::vector<std::string> lines = Lines(info.output);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "image hashes\tcrc32 " + Crc32Of(image) + ", md5 " + Sum("md5sum", image) +
                          ", sha1 " + Sum("sha1sum", image)),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "bad sectors\t1: C" + std::to_string(lba / 36) + " H" +
                          std::to_string((lba / 18) % 2) + " S" + std::to_string(lba % 18 + 1) +
                          " @" + std::to_string(imageOffset)),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "\\HIT.DAT\t2048\t" + tools.at("\\HIT.DAT").stamp + "\tA\t\t\t\t\tbad"),
            lines.end());
}

}  // namespace
}  // namespace qb::shelltest
