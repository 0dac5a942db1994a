// A collection index filled through the store with the readings of real
// diskettes: FAT images made by mkfs.fat and mtools, an ImageDisk image made
// from one of them by dsktrans, a folder; every digest taken from the real
// bytes, every byte run from where mtools put the file (mshowfat).
//   ALPHA  raw image: README.TXT, SUB\GAME.EXE, SUB\DATA.BIN
//   BETA   raw image: README.TXT, SUB\GAME.EXE, NOTES.TXT
//   GAMMA  ImageDisk image of ALPHA's raw image: the same files
//   DELTA  a folder: README.TXT
//   STALE  ALPHA's reading under a list the catalog no longer holds
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "index/collection_index.h"
#include "index/index_test_support.h"
#include "platform/content_hash.h"
#include "platform/fat_test_support.h"
#include "support/random_text.h"
#include "support/temp_folder.h"

namespace qb::test {

inline Hashes HashesOf(const std::string& path) {
  Result<ContentDigests> d = HashFile(path);
  EXPECT_TRUE(d.ok()) << path;
  if (!d.ok()) return {};
  return {d->crc32, d->md5, d->sha1};
}

class CollectionFixture : public ::testing::Test {
 protected:
  // A 720K FAT12 image: 1 reserved sector, 2 FATs of 3, 7 root sectors;
  // clusters of 2 sectors from sector 14 on.
  static constexpr std::int64_t kDataStart = 14 * 512;
  static constexpr std::int64_t kClusterBytes = 1024;

  void SetUp() override {
    readme = dir.Write("src/README.TXT", "Read me first.\r\n");
    game = dir.Write("src/GAME.EXE", RandomText(3000, 7));
    data = dir.Write("src/DATA.BIN", RandomText(5000, 8));
    notes = dir.Write("src/NOTES.TXT", "Beta's own notes.\r\n");
    alphaImage = MakeImage(
        "alpha.img", {{readme, "README.TXT"}, {game, "SUB/GAME.EXE"}, {data, "SUB/DATA.BIN"}});
    betaImage = MakeImage("beta.img",
                          {{readme, "README.TXT"}, {game, "SUB/GAME.EXE"}, {notes, "NOTES.TXT"}});
    gammaImage = dir / "gamma.imd";
    ASSERT_EQ(fattest::Sh("dsktrans -otype imd " + fattest::Quote(alphaImage) + " " +
                          fattest::Quote(gammaImage) + " >/dev/null 2>&1"),
              0);

    SampleDisk alpha =
        Reading("ALPHA", alphaImage, SourceKind::kRawImage,
                {{readme, "\\README.TXT"}, {game, "\\SUB\\GAME.EXE"}, {data, "\\SUB\\DATA.BIN"}});
    SampleDisk beta =
        Reading("BETA", betaImage, SourceKind::kRawImage,
                {{readme, "\\README.TXT"}, {game, "\\SUB\\GAME.EXE"}, {notes, "\\NOTES.TXT"}});
    SampleDisk gamma =
        Reading("GAMMA", alphaImage, SourceKind::kImageDisk,
                {{readme, "\\README.TXT"}, {game, "\\SUB\\GAME.EXE"}, {data, "\\SUB\\DATA.BIN"}});
    gamma.disk.sourcePath = gammaImage;
    gamma.disk.imageSize = static_cast<std::int64_t>(std::filesystem::file_size(gammaImage));
    gamma.disk.image = HashesOf(gammaImage);
    gamma.disk.decodedSize = static_cast<std::int64_t>(std::filesystem::file_size(alphaImage));
    gamma.disk.decoded = HashesOf(alphaImage);
    SampleDisk delta = Reading("DELTA", "", SourceKind::kFolder, {{readme, "\\README.TXT"}});
    delta.disk.sourcePath = dir.path() + "/src";
    SampleDisk stale = alpha;
    stale.disk.name = "STALE";
    stale.disk.fingerprint = ListFingerprint("STALE", ListNames(stale.entries));
    disks = {alpha, beta, gamma, delta, stale};

    CollectionIndex writer = OpenIndex(home.path());
    Result<IndexWriteRun> run = writer.BeginRun();
    ASSERT_TRUE(run.ok());
    for (const SampleDisk& d : disks) ASSERT_TRUE(run->Add(d.disk, d.entries).ok());
    ASSERT_TRUE(run->Commit().ok());
    for (const SampleDisk& d : disks) catalog.push_back(CatalogEntryOf(d));
    catalog[4].fingerprint = ListFingerprint("STALE", {"OTHER.TXT"});
  }

  IndexView View() {
    index = OpenIndex(home.path());
    Result<IndexView> view = index.View(catalog);
    EXPECT_TRUE(view.ok());
    return std::move(view).value();
  }

  struct Copy {
    std::string host;
    std::string onDisk;  // "SUB/GAME.EXE"
  };
  std::string MakeImage(const std::string& name, const std::vector<Copy>& copies) {
    const std::string image = dir / name;
    EXPECT_EQ(fattest::FormatImage("mkfs.fat -C -i 1234ABCD IMG 720", image), 0);
    EXPECT_EQ(fattest::Sh("mmd -i " + fattest::Quote(image) + " ::SUB"), 0);
    for (const Copy& c : copies) {
      EXPECT_EQ(fattest::Sh("mcopy -i " + fattest::Quote(image) + " " + fattest::Quote(c.host) +
                            " ::" + c.onDisk),
                0);
    }
    return image;
  }

  // Where mtools put the file's clusters, as byte runs of the image.
  std::vector<ByteRun> RunsOf(const std::string& image, const std::string& onDisk,
                              std::int64_t size) {
    std::string out;
    EXPECT_EQ(fattest::Sh("mshowfat -i " + fattest::Quote(image) + " ::" + onDisk, &out), 0);
    std::vector<ByteRun> runs;
    const std::regex range("<([0-9]+)(-([0-9]+))?>");
    std::int64_t fileOffset = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), range);
         it != std::sregex_iterator(); ++it) {
      const std::int64_t first = std::stoll((*it)[1]);
      const std::int64_t last = (*it)[3].matched ? std::stoll((*it)[3]) : first;
      const std::int64_t length = std::min((last - first + 1) * kClusterBytes, size - fileOffset);
      runs.push_back({fileOffset, kDataStart + (first - 2) * kClusterBytes, length});
      fileOffset += length;
    }
    return runs;
  }

  // A reading of the diskette as the walk would give it.
  SampleDisk Reading(const std::string& name, const std::string& image, SourceKind kind,
                     const std::vector<Copy>& files) {
    SampleDisk s;
    for (const Copy& f : files) {
      IndexedEntry e;
      e.path = f.onDisk;
      e.shortName = f.onDisk.substr(f.onDisk.rfind('\\') + 1);
      e.size = static_cast<std::int64_t>(std::filesystem::file_size(f.host));
      e.dosDate = 0x2821;  // 2000-01-01, as SOURCE_DATE_EPOCH makes mtools stamp
      e.dosTime = 0;
      e.attributes = 0x20;
      e.hashes = HashesOf(f.host);
      if (!image.empty()) {
        std::string mtoolsPath = f.onDisk.substr(1);
        std::replace(mtoolsPath.begin(), mtoolsPath.end(), '\\', '/');
        e.runs = RunsOf(image, mtoolsPath, e.size);
        e.firstCluster = static_cast<std::uint32_t>(
            (e.runs.front().imageOffset - kDataStart) / kClusterBytes + 2);
      }
      s.entries.push_back(e);
    }
    IndexedDisk& d = s.disk;
    d.name = name;
    d.fingerprint = ListFingerprint(name, ListNames(s.entries));
    d.sourcePath = image;
    d.sourceKind = kind;
    if (!image.empty()) {
      d.imageSize = static_cast<std::int64_t>(std::filesystem::file_size(image));
      d.image = HashesOf(image);
      d.volume = FatVolumeFacts{12, 512, 2, 1440, 0xF9, 0x1234ABCDu, "mkfs.fat"};
    }
    d.readTime = 1710000000;
    d.programVersion = "7.00";
    d.hashed = true;
    return s;
  }

  TempFolder dir;
  TempFolder home;
  std::string readme, game, data, notes;
  std::string alphaImage, betaImage, gammaImage;
  std::vector<SampleDisk> disks;
  std::vector<CatalogDisk> catalog;
  CollectionIndex index;
};

// Collects what a ChunkSink is given.
struct Collected {
  std::string text;
  auto Sink() {
    return [this](std::string_view piece) -> Status {
      text.append(piece);
      return Ok();
    };
  }
};

}  // namespace qb::test
