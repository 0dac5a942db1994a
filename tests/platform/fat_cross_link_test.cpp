// Writes onto FAT images whose cluster chains are damaged: cross-linked,
// longer than their files, looping, reaching a cluster that is no cluster.
// No write frees or writes a cluster another entry reaches: a write whose
// chains are damaged is refused whole and says why, and the drive stays
// read-only for the rest of the command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "fat_test_support.h"
#include "platform/dos_services.h"
#include "platform/fat_chains.h"
#include "platform/fat_volume.h"

namespace qb {
namespace {

using namespace fattest;

// A 360K diskette as mformat lays it out: FATs at sectors 1 and 3, 1024-byte
// clusters from sector 12 on.
constexpr long kFat0 = 512, kFat1 = 1536, kData = 6144;
constexpr long ClusterAt(unsigned n) { return kData + (static_cast<long>(n) - 2) * 1024; }

void SetFat12(const std::string& image, unsigned cluster, unsigned value) {
  SetFat12Entry(image, {kFat0, kFat1}, cluster, value);
}

// Bytes that differ from cluster to cluster, so a misplaced cluster shows.
std::string Pattern(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(static_cast<std::size_t>(seed) + (i * 7) % 251);
  }
  return bytes;
}

int Put(Volume& volume, const DosPath& path, const std::string& bytes) {
  std::unique_ptr<FileWriter> writer;
  if (const int rc = volume.CreateFile(path, writer)) return rc;
  if (const int rc = writer->Write(bytes.data(), bytes.size())) return rc;
  return writer->Commit(FileTime{981173106, 0});
}

class FatCrossLinkTest : public ::testing::Test {
 protected:
  // OLD.TXT in clusters 2-3, OTHER.TXT in 4-5, the folder SUB in 6 holding
  // IN.TXT in 7; the rest is free.
  void SetUp() override {
    image = dir / "d.img";
    const std::string i = " -i " + Quote(image) + " ";
    ASSERT_EQ(
        Sh("set -e; mformat -C -f 360 -N 1" + i + "::; mcopy" + i + Quote(dir.Write("old", old)) +
           " ::OLD.TXT; mcopy" + i + Quote(dir.Write("other", other)) + " ::OTHER.TXT; mmd" + i +
           "::SUB; mcopy" + i + Quote(dir.Write("in", in)) + " ::SUB/IN.TXT"),
        0);
    ASSERT_EQ(MtoolsClusters(image, "OLD.TXT"), (std::vector<unsigned>{2, 3}));
    ASSERT_EQ(MtoolsClusters(image, "OTHER.TXT"), (std::vector<unsigned>{4, 5}));
    ASSERT_EQ(MtoolsClusters(image, "SUB"), (std::vector<unsigned>{6}));
    ASSERT_EQ(MtoolsClusters(image, "SUB/IN.TXT"), (std::vector<unsigned>{7}));
    std::string report;
    ASSERT_TRUE(FsckClean(image, &report)) << report;
  }

  std::string Read(const std::string& path) { return MtoolsRead(image, path, dir / "out").bytes; }

  TempFolder dir;
  std::string image;
  const std::string old = Pattern(2000, 'o');
  const std::string other = Pattern(2000, 'x');
  const std::string in = Pattern(100, 'i');
};

// Each damage refuses every write that would free or write into the damaged
// chain, through the volume and through the drive, with the same reason;
// the image stays as it was, byte for byte.
TEST_F(FatCrossLinkTest, DamagedChainsRefuseTheWritesThatInvolveThem) {
  using Kind = VolumeDamage::Kind;
  const std::string shared = "shares clusters with another file";
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string file;  // the file deleted and replaced, "" for OLD.TXT
    Kind kind;
    DosPath at;  // the entry the reason names
    std::string reason;
  };
  const Case cases[] = {
      {"OLD.TXT runs into OTHER.TXT",
       [&] { SetFat12(image, 3, 4); },
       "",
       Kind::kSharedWithFile,
       {"OLD.TXT"},
       "A:\\OLD.TXT " + shared},
      {"OTHER.TXT runs into OLD.TXT",
       [&] { SetFat12(image, 5, 2); },
       "",
       Kind::kSharedWithFile,
       {"OLD.TXT"},
       "A:\\OLD.TXT " + shared},
      {"OLD.TXT has a cluster more than its size needs",
       [&] {
         SetFat12(image, 3, 20);
         SetFat12(image, 20, 0xFFF);
       },
       "",
       Kind::kTooLong,
       {"OLD.TXT"},
       "A:\\OLD.TXT has more clusters than its size needs"},
      {"OLD.TXT loops",
       [&] { SetFat12(image, 3, 2); },
       "",
       Kind::kLoops,
       {"OLD.TXT"},
       "A:\\OLD.TXT has a cluster chain that loops"},
      {"OLD.TXT reaches a reserved value",
       [&] { SetFat12(image, 3, 0xFF0); },
       "",
       Kind::kStray,
       {"OLD.TXT"},
       "A:\\OLD.TXT reaches a cluster that is free, reserved or out of range"},
      {"OLD.TXT reaches a bad cluster",
       [&] { SetFat12(image, 3, 0xFF7); },
       "",
       Kind::kStray,
       {"OLD.TXT"},
       "A:\\OLD.TXT reaches a cluster that is free, reserved or out of range"},
      {"OLD.TXT reaches a free cluster",
       [&] { SetFat12(image, 3, 0); },
       "",
       Kind::kStray,
       {"OLD.TXT"},
       "A:\\OLD.TXT reaches a cluster that is free, reserved or out of range"},
      {"OLD.TXT reaches past the last cluster",
       [&] { SetFat12(image, 3, 0xFE0); },
       "",
       Kind::kStray,
       {"OLD.TXT"},
       "A:\\OLD.TXT reaches a cluster that is free, reserved or out of range"},
      // Writing an entry into SUB would write into OTHER.TXT's data.
      {"OTHER.TXT runs into the folder SUB",
       [&] { SetFat12(image, 5, 6); },
       "SUB/IN.TXT",
       Kind::kSharedWithFile,
       {"SUB"},
       "A:\\SUB " + shared},
      // A folder whose own chain is broken still counts what its entries reach.
      {"OLD.TXT runs into a file of a folder whose chain is broken",
       [&] {
         SetFat12(image, 6, 0xFF7);
         SetFat12(image, 3, 7);
       },
       "",
       Kind::kSharedWithFile,
       {"OLD.TXT"},
       "A:\\OLD.TXT " + shared},
  };
  const std::string host = dir.Write("host", Pattern(3000, 'n'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.damage();
    std::string report;
    EXPECT_FALSE(FsckClean(image, &report)) << "fsck.fat sees no damage";
    const std::string before = Checksum(image);
    const std::string file = c.file.empty() ? "OLD.TXT" : c.file;
    DosPath path = {file};
    if (file == "SUB/IN.TXT") path = {"SUB", "IN.TXT"};

    // Through the volume: delete and replace.
    auto volume = Open(image);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->DeleteFile(path), dos::kWriteProtected);
    EXPECT_EQ(volume->WriteDamage().kind, c.kind);
    EXPECT_EQ(volume->WriteDamage().path, c.at);
    EXPECT_EQ(Put(*volume, path, Pattern(3000, 'n')), dos::kWriteProtected);
    EXPECT_EQ(volume->WriteDamage().kind, c.kind);

    // Through the drive, as the commands write: the reason in words.
    DosServices dos;
    dos.MapDrive('A', image);
    std::string drivePath = "A:\\" + file;
    std::replace(drivePath.begin(), drivePath.end(), '/', '\\');
    const std::string sentence = "This disk is damaged (" + c.reason + "); nothing was written.";
    EXPECT_EQ(dos.DeleteFile(drivePath), dos::kWriteProtected);
    EXPECT_EQ(dos.DriveProblem(), sentence);
    int writeFailure = 0;
    EXPECT_EQ(dos.CopyFile(host, drivePath, &writeFailure), dos::kFileNotFound);
    EXPECT_EQ(writeFailure, dos::kWriteProtected);
    EXPECT_EQ(dos.DriveProblem(), sentence);

    EXPECT_EQ(Checksum(image), before);
    EXPECT_EQ(Read("OTHER.TXT"), other);
  }
}

// After a refusal the drive takes nothing more in that command, not even a
// write whose own chains are sound; the next command may write there.
TEST_F(FatCrossLinkTest, DriveStaysReadOnlyForTheRestOfTheCommand) {
  SetFat12(image, 5, 2);  // OTHER.TXT runs into OLD.TXT
  const std::string before = Checksum(image);
  DosServices dos;
  dos.MapDrive('A', image);
  const std::string host = dir.Write("host", "new");
  const std::string sentence =
      "This disk is damaged (A:\\OLD.TXT shares clusters with another file); nothing was written.";
  EXPECT_EQ(dos.DeleteFile("A:\\OLD.TXT"), dos::kWriteProtected);
  int writeFailure = 0;
  EXPECT_EQ(dos.CopyFile(host, "A:\\NEW.TXT", &writeFailure), dos::kFileNotFound);
  EXPECT_EQ(writeFailure, dos::kWriteProtected);
  EXPECT_EQ(dos.DriveProblem(), sentence);
  EXPECT_EQ(dos.CreateEmptyFile("A:\\EMPTY.$$$"), dos::kWriteProtected);
  EXPECT_EQ(dos.WriteVolumeLabel("A", "OTHER"), -1);
  EXPECT_EQ(Checksum(image), before);

  dos.EndCommand();
  EXPECT_EQ(dos.CopyFile(host, "A:\\NEW.TXT"), dos::kOk);
  EXPECT_EQ(Read("NEW.TXT"), "new");
  EXPECT_EQ(Read("OTHER.TXT"), other);
  EXPECT_EQ(dos.DeleteFile("A:\\OLD.TXT"), dos::kWriteProtected);
}

// A chain broken by a cluster the table shows free keeps that cluster: a
// new file is written around it, and the broken file keeps its bytes.
TEST_F(FatCrossLinkTest, FreeClusterAnotherChainReachesIsNeverTaken) {
  SetFat12(image, 5, 0);  // OTHER.TXT's second cluster shows free
  const std::string held = ReadAll(image).substr(ClusterAt(5), 1024);
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  const std::string fresh = Pattern(1500, 'n');
  ASSERT_EQ(Put(*volume, {"NEW.TXT"}, fresh), 0);
  EXPECT_EQ(Read("NEW.TXT"), fresh);
  EXPECT_EQ(MtoolsClusters(image, "NEW.TXT"), (std::vector<unsigned>{8, 9}));
  EXPECT_EQ(ReadAll(image).substr(ClusterAt(5), 1024), held);
  // The sound files still delete and are replaced as before.
  volume = Open(image);
  EXPECT_EQ(volume->DeleteFile({"SUB", "IN.TXT"}), 0);
  EXPECT_EQ(Put(*volume, {"OLD.TXT"}, "short"), 0);
  EXPECT_EQ(Read("OLD.TXT"), "short");
  EXPECT_EQ(ReadAll(image).substr(ClusterAt(5), 1024), held);
}

// A label goes into the fixed root and touches no chain: a damaged
// diskette still takes it.
TEST_F(FatCrossLinkTest, LabelInTheFixedRootTouchesNoChain) {
  SetFat12(image, 5, 2);
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->WriteLabel("FIXED      "), 0);
  EXPECT_EQ(MtoolsLabel(image), "FIXED");
  EXPECT_EQ(volume->CreateEmptyFile({"EMPTY.$$$"}), 0);
  EXPECT_EQ(volume->DeleteFile({"EMPTY.$$$"}), 0);
}

// The check walks every chain of a diskette before a write: it costs a full
// 1.44 MB diskette of 200 files a few milliseconds.
TEST_F(FatCrossLinkTest, CheckCostsADisketteMilliseconds) {
  const std::string full = dir / "full.img";
  std::string files;
  for (int n = 0; n < 200; ++n) {
    files += " " + Quote(dir.Write("many/F" + std::to_string(n) + ".DAT", Pattern(6000, 'f')));
  }
  ASSERT_EQ(Sh("set -e; mkfs.fat -C " + Quote(full) + " 1440 >/dev/null; mmd -i " + Quote(full) +
               " ::DIR; mcopy -i " + Quote(full) + files + " ::DIR/"),
            0);
  auto volume = Open(full);
  ASSERT_NE(volume, nullptr);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(volume->DeleteFile({"DIR", "F7.DAT"}), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf(
      "delete with the chain check on a full 1.44 MB diskette: %lld us\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  EXPECT_LT(took, std::chrono::milliseconds(500));  // room for the sanitizers
  std::string report;
  EXPECT_TRUE(FsckClean(full, &report)) << report;
}

// A volume too large to walk at every write is checked along the chains
// the write involves: a chain longer than its file, or looping, still
// refuses.
TEST(FatCrossLinkLargeTest, LargeVolumeChecksTheChainsInvolved) {
  TempFolder dir;
  const std::string image = dir / "big.img";
  const std::string q = Quote(image);
  ASSERT_EQ(
      Sh("set -e; truncate -s 80M " + q + "; mkfs.fat -F 32 -s 1 " + q + " >/dev/null; mcopy -i " +
         q + " " + Quote(dir.Write("old", Pattern(1500, 'o'))) + " ::OLD.TXT"),
      0);
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  const FatGeometry geometry = dynamic_cast<FatVolume&>(*volume).geometry();
  ASSERT_GT(geometry.clusterCount, FatSurvey::kMostClusters);
  const std::vector<unsigned> chain = MtoolsClusters(image, "OLD.TXT");
  ASSERT_EQ(chain.size(), 3u);
  const auto setFat32 = [&](unsigned cluster, unsigned value) {
    for (std::uint32_t copy = 0; copy < geometry.fatCount; ++copy) {
      Patch(image, static_cast<long>(geometry.FatOffset(copy) + cluster * 4),
            Le16Bytes(value & 0xFFFF) + Le16Bytes(value >> 16));
    }
  };
  setFat32(chain.back(), chain.front());  // the chain loops
  std::string before = Checksum(image);
  volume = Open(image);
  EXPECT_EQ(volume->DeleteFile({"OLD.TXT"}), dos::kWriteProtected);
  EXPECT_EQ(volume->WriteDamage().kind, VolumeDamage::Kind::kLoops);
  EXPECT_EQ(Checksum(image), before);
  setFat32(chain.back(), 1000);  // one cluster more than the size needs
  setFat32(1000, 0x0FFFFFFF);
  before = Checksum(image);
  volume = Open(image);
  EXPECT_EQ(Put(*volume, {"OLD.TXT"}, "new"), dos::kWriteProtected);
  EXPECT_EQ(volume->WriteDamage().kind, VolumeDamage::Kind::kTooLong);
  EXPECT_EQ(volume->WriteDamage().path, DosPath{"OLD.TXT"});
  EXPECT_EQ(Checksum(image), before);
  setFat32(chain.back(), 0x0FFFFFFF);
  setFat32(1000, 0);
  std::string report;
  EXPECT_TRUE(FsckClean(image, &report)) << report;
  volume = Open(image);
  EXPECT_EQ(Put(*volume, {"OLD.TXT"}, "new"), 0);
  EXPECT_EQ(MtoolsRead(image, "OLD.TXT", dir / "out").bytes, "new");
}

}  // namespace
}  // namespace qb
