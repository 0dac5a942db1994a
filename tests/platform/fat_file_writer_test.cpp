// Files written onto FAT12, FAT16 and FAT32 volumes, checked with the FAT
// tools: the bytes and stamps mtools reads back, clusters taken first fit,
// files replaced, refused and given up, full volumes and directories, and
// an I/O failure at every step of a copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

#include "fat_test_support.h"
#include "platform/fat_volume.h"
#include "platform/fault_plan.h"

namespace qb {
namespace {

using namespace fattest;

// The FAT tools run in UTC; so does the test, so that a DOS stamp means the
// same moment to both.
class UtcZone {
 public:
  UtcZone() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~UtcZone() {
    if (saved_.has_value()) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

struct Format {
  const char* name;
  const char* command;  // IMG stands for the image
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

const Format kFormats[] = {
    {"Fat12", "mkfs.fat -C -F 12 -i 1234ABCD IMG 720"},
    {"Fat16", "mkfs.fat -C -F 16 -i 1234ABCD IMG 20000"},
    {"Fat32", "mkfs.fat -C -F 32 -s 1 -i 1234ABCD IMG 40000"},
};

constexpr std::int64_t kStamp = 981173106;  // 2001-02-03 04:05:06 UTC

// Bytes that differ from cluster to cluster, so a misplaced cluster shows.
std::string Pattern(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(static_cast<std::size_t>(seed) + (i * 7) % 251);
  }
  return bytes;
}

// Creates a file, writes it in pieces of chunk bytes and commits it: 0 or
// the first code that is not.
int Put(Volume& volume, const DosPath& path, const std::string& bytes, std::size_t chunk = 1024,
        std::int64_t stamp = kStamp) {
  std::unique_ptr<FileWriter> writer;
  if (const int rc = volume.CreateFile(path, writer)) return rc;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    if (const int rc = writer->Write(bytes.data() + at, std::min(chunk, bytes.size() - at))) {
      return rc;
    }
  }
  return writer->Commit(FileTime{stamp, 0});
}

class FatFileWriterTest : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    image = dir / "disk.img";
    ASSERT_EQ(FormatImage(GetParam().command, image), 0) << GetParam().command;
    auto volume = Open(image);
    ASSERT_NE(volume, nullptr);
    geometry = dynamic_cast<FatVolume&>(*volume).geometry();
    cluster = geometry.clusterBytes;
  }

  bool fat32() const { return geometry.fatBits == 32; }

  // Files put with the tools, each from a host file of these bytes.
  void ToolsPut(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, bytes] : files) {
      const std::string host = dir.Write("tools/" + std::to_string(made_++), bytes);
      ASSERT_EQ(Sh("mcopy -i " + Quote(image) + " " + Quote(host) + " " + Quote("::" + path)), 0)
          << path;
    }
  }
  // n empty files F0, F1, ... in folder ("" for the root), by one mcopy.
  void ToolsFill(const std::string& folder, std::size_t n) {
    const std::string from = "fill" + std::to_string(made_++);
    std::string sources;
    for (std::size_t i = 0; i < n; ++i) {
      sources += " " + Quote(dir.Write(from + "/F" + std::to_string(i), ""));
    }
    ASSERT_EQ(Sh("mcopy -i " + Quote(image) + sources + " " + Quote("::" + folder + "/")), 0);
  }

  int Put(const DosPath& path, const std::string& bytes, std::size_t chunk = 1024) {
    auto volume = Open(image);
    return volume != nullptr ? qb::Put(*volume, path, bytes, chunk) : -1;
  }
  MtoolsFile Read(const std::string& path) { return MtoolsRead(image, path, dir / "out"); }
  void ExpectClean() {
    std::string report;
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }
  // The next-free hint of FAT32's FS information sector.
  std::uint32_t FreeHint() {
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(geometry.fsinfoSector) * geometry.sectorBytes + 492);
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
  }

  UtcZone utc;
  TempFolder dir;
  std::string image;
  FatGeometry geometry;
  std::uint32_t cluster = 0;

 private:
  int made_ = 0;
};

TEST_P(FatFileWriterTest, EverySizeReadsBackWithItsStampInTheRootAndInAFolder) {
  ASSERT_EQ(Sh("mmd -i " + Quote(image) + " ::SUB"), 0);
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cases[] = {{"EMPTY.TXT", 0},
                        {"ONE.TXT", 1},
                        {"CLUSTER.DAT", cluster},
                        {"PLUSONE.DAT", cluster + 1},
                        {"MANY.DAT", 5 * cluster + 77}};
  for (const std::string folder : {"", "SUB"}) {
    for (const Case& c : cases) {
      const std::string path = folder.empty() ? c.name : folder + "/" + c.name;
      SCOPED_TRACE(path);
      const std::string bytes = Pattern(c.size, c.name[0]);
      const long long before = MtoolsFreeBytes(image);
      DosPath dosPath{c.name};
      if (!folder.empty()) dosPath.insert(dosPath.begin(), folder);
      ASSERT_EQ(Put(dosPath, bytes), 0);
      const MtoolsFile file = Read(path);
      ASSERT_TRUE(file.found);
      EXPECT_EQ(file.bytes, bytes);
      EXPECT_EQ(file.time, kStamp);
      const std::size_t clusters = (c.size + cluster - 1) / cluster;
      EXPECT_EQ(MtoolsClusters(image, path).size(), clusters);
      EXPECT_EQ(before - MtoolsFreeBytes(image), static_cast<long long>(clusters * cluster));
      ExpectClean();  // on FAT32 this includes the free count kept in FSInfo
    }
  }
}

// DOS stamps hold even seconds from 1980 to 2107: a moment outside takes
// the nearest end, an odd second the even one below. mtools turns dates
// after February 2100 into host time a day late (it takes 2100 for a leap
// year), so for those only the date and time its listing shows count.
TEST_P(FatFileWriterTest, StampsOutsideWhatDosHoldsTakeTheNearestEnd) {
  constexpr std::int64_t kMarch2100 = 4107542400;
  struct Case {
    const char* name;
    std::int64_t given;
    std::int64_t stored;
    const char* shown;  // by mdir
  };
  const Case cases[] = {
      {"EPOCH.TXT", 0, 315532800, "1980-01-01   0:00"},
      {"BEFORE.TXT", -86400, 315532800, "1980-01-01   0:00"},
      {"ODD.TXT", kStamp + 1, kStamp, "2001-02-03   4:05"},
      {"LAST.TXT", 4354819199, 4354819198, "2107-12-31  23:59"},
      {"FAR.TXT", 7258118400, 4354819198, "2107-12-31  23:59"},
  };
  auto volume = Open(image);
  ASSERT_NE(volume, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(qb::Put(*volume, {c.name}, "x", 1024, c.given), 0);
    if (c.stored < kMarch2100) {
      EXPECT_EQ(Read(c.name).time, c.stored);
    }
    std::string listing;
    ASSERT_EQ(Sh("mdir -i " + Quote(image) + " " + Quote("::" + std::string(c.name)), &listing), 0);
    EXPECT_NE(listing.find(c.shown), std::string::npos) << listing;
  }
  ExpectClean();
}

TEST_P(FatFileWriterTest, ClustersAreTakenFirstFit) {
  ToolsPut({{"A.DAT", Pattern(cluster, 'a')},
            {"HOLE.DAT", Pattern(2 * cluster, 'h')},
            {"C.DAT", Pattern(cluster, 'c')}});
  const std::vector<unsigned> hole = MtoolsClusters(image, "HOLE.DAT");
  const unsigned last = MtoolsClusters(image, "C.DAT").back();
  ASSERT_EQ(hole.size(), 2u);
  ASSERT_EQ(Sh("mdel -i " + Quote(image) + " ::HOLE.DAT"), 0);
  const std::string bytes = Pattern(3 * cluster + 1, 'n');
  ASSERT_EQ(Put({"NEW.DAT"}, bytes), 0);
  // The hole first, then the first free clusters after it.
  EXPECT_EQ(MtoolsClusters(image, "NEW.DAT"),
            (std::vector<unsigned>{hole[0], hole[1], last + 1, last + 2}));
  EXPECT_EQ(Read("NEW.DAT").bytes, bytes);
  ExpectClean();
  if (fat32()) {
    EXPECT_EQ(FreeHint(), last + 2);  // the last cluster taken
  }
}

TEST_P(FatFileWriterTest, ReplacedFileGivesUpItsClustersOnlyOnceTheNewOneStands) {
  const std::string old = Pattern(3 * cluster, 'o');
  ToolsPut({{"OLD.DAT", old}, {"A long name.dat", "long"}});
  const long long free = MtoolsFreeBytes(image);
  auto volume = Open(image);
  std::unique_ptr<FileWriter> writer;
  ASSERT_EQ(volume->CreateFile({"old.dat"}, writer), 0);
  const std::string fresh = Pattern(cluster + 5, 'f');
  ASSERT_EQ(writer->Write(fresh.data(), fresh.size()), 0);
  // Written but not committed: the old file is all there is.
  EXPECT_EQ(Read("OLD.DAT").bytes, old);
  EXPECT_EQ(MtoolsFreeBytes(image), free);
  ExpectClean();
  ASSERT_EQ(writer->Commit(FileTime{kStamp, 0}), 0);
  const MtoolsFile replaced = Read("OLD.DAT");
  EXPECT_EQ(replaced.bytes, fresh);
  EXPECT_EQ(replaced.time, kStamp);
  EXPECT_EQ(MtoolsFreeBytes(image), free + cluster);
  ExpectClean();

  // Replaced through its short name, a file keeps its long name.
  ASSERT_EQ(Put({"ALONGN~1.DAT"}, "new"), 0);
  EXPECT_EQ(Read("A long name.dat").bytes, "new");
  EXPECT_EQ(MdirListing(image),
            (Listing{{"OLD.DAT " + std::to_string(fresh.size()), "ALONGN~1.DAT 3"}}));
  ExpectClean();
}

TEST_P(FatFileWriterTest, FilesDosWouldNotReplaceAreLeftAlone) {
  ToolsPut({{"RO.TXT", "ro"}, {"HID.TXT", "hidden"}, {"SYS.TXT", "system"}});
  ASSERT_EQ(Sh("set -e; i=" + Quote(image) +
               "; mattrib -i $i +r ::RO.TXT; mattrib -i $i +h ::HID.TXT;"
               " mattrib -i $i +s ::SYS.TXT; mmd -i $i ::DIR"),
            0);
  const std::string bytes = Checksum(image);
  auto volume = Open(image);
  struct Case {
    DosPath path;
    int code;
  };
  const Case cases[] = {
      {{"RO.TXT"}, dos::kAccessDenied},
      {{"ro.txt"}, dos::kAccessDenied},
      {{"HID.TXT"}, dos::kAccessDenied},
      {{"SYS.TXT"}, dos::kAccessDenied},
      {{"DIR"}, dos::kAccessDenied},
      {{}, dos::kAccessDenied},
      {{"NODIR", "X.TXT"}, dos::kPathNotFound},
      {{"RO.TXT", "X.TXT"}, dos::kPathNotFound},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FileWriter> writer;
    EXPECT_EQ(volume->CreateFile(c.path, writer), c.code) << ::testing::PrintToString(c.path);
    EXPECT_EQ(writer, nullptr);
  }
  EXPECT_EQ(Checksum(image), bytes);

  // A file that became read-only while the new one was written stays too.
  std::unique_ptr<FileWriter> writer;
  ASSERT_EQ(volume->CreateFile({"LATE.TXT"}, writer), 0);
  ASSERT_EQ(writer->Write("new", 3), 0);
  ToolsPut({{"LATE.TXT", "late"}});
  ASSERT_EQ(Sh("mattrib -i " + Quote(image) + " +r ::LATE.TXT"), 0);
  const long long free = MtoolsFreeBytes(image);
  EXPECT_EQ(writer->Commit(FileTime{kStamp, 0}), dos::kAccessDenied);
  EXPECT_EQ(Read("LATE.TXT").bytes, "late");
  EXPECT_EQ(MtoolsFreeBytes(image), free);
  ExpectClean();
}

TEST_P(FatFileWriterTest, WriterGivenUpLeavesNothingAndItsClustersAreTakenAgain) {
  ToolsPut({{"KEEP.DAT", Pattern(cluster, 'k')}});
  const Listing listing = MdirListing(image);
  const long long free = MtoolsFreeBytes(image);
  auto volume = Open(image);
  {
    std::unique_ptr<FileWriter> writer;
    ASSERT_EQ(volume->CreateFile({"GONE.DAT"}, writer), 0);
    const std::string bytes = Pattern(3 * cluster, 'g');
    ASSERT_EQ(writer->Write(bytes.data(), bytes.size()), 0);
  }
  EXPECT_EQ(MdirListing(image), listing);
  EXPECT_EQ(MtoolsFreeBytes(image), free);
  ExpectClean();

  // Two files written side by side on the volume each take clusters of
  // their own, the first of them where the given-up file had its clusters.
  std::unique_ptr<FileWriter> a;
  std::unique_ptr<FileWriter> b;
  ASSERT_EQ(volume->CreateFile({"A.DAT"}, a), 0);
  ASSERT_EQ(volume->CreateFile({"B.DAT"}, b), 0);
  const std::string aBytes = Pattern(2 * cluster, 'a');
  const std::string bBytes = Pattern(2 * cluster, 'b');
  for (std::size_t at = 0; at < aBytes.size(); at += 100) {
    const std::size_t n = std::min<std::size_t>(100, aBytes.size() - at);
    ASSERT_EQ(a->Write(aBytes.data() + at, n), 0);
    ASSERT_EQ(b->Write(bBytes.data() + at, n), 0);
  }
  ASSERT_EQ(b->Commit(FileTime{kStamp, 0}), 0);
  ASSERT_EQ(a->Commit(FileTime{kStamp, 0}), 0);
  EXPECT_EQ(Read("A.DAT").bytes, aBytes);
  EXPECT_EQ(Read("B.DAT").bytes, bBytes);
  EXPECT_EQ(MtoolsClusters(image, "A.DAT").front(), MtoolsClusters(image, "KEEP.DAT").back() + 1);
  ExpectClean();
}

TEST_P(FatFileWriterTest, FullVolumeKeepsWhatItHas) {
  ToolsPut({{"KEEP.DAT", Pattern(cluster + 3, 'k')}});
  const Listing listing = MdirListing(image);
  const auto free = static_cast<std::size_t>(MtoolsFreeBytes(image));
  {
    // One byte more than is free: the file stops at the full volume.
    auto volume = Open(image);
    std::unique_ptr<FileWriter> writer;
    ASSERT_EQ(volume->CreateFile({"BIG.DAT"}, writer), 0);
    const std::string block(64 * 1024, 'x');
    for (std::size_t at = 0; at < free; at += block.size()) {
      ASSERT_EQ(writer->Write(block.data(), std::min(block.size(), free - at)), 0);
    }
    EXPECT_EQ(writer->Write("x", 1), dos::kGeneralFailure);
    EXPECT_EQ(writer->Commit(FileTime{kStamp, 0}), dos::kGeneralFailure);
  }
  EXPECT_EQ(MtoolsFreeBytes(image), static_cast<long long>(free));
  EXPECT_EQ(MdirListing(image), listing);
  ExpectClean();  // no lost clusters

  // Exactly what is free fits; then no file that needs a cluster.
  const std::string fill = Pattern(free, 'f');
  ASSERT_EQ(Put({"FILL.DAT"}, fill, 64 * 1024), 0);
  EXPECT_EQ(MtoolsFreeBytes(image), 0);
  EXPECT_EQ(Put({"ONE.TXT"}, "1"), dos::kGeneralFailure);
  EXPECT_EQ(Put({"EMPTY.TXT"}, ""), 0);
  EXPECT_EQ(Read("FILL.DAT").bytes, fill);
  ExpectClean();
}

TEST_P(FatFileWriterTest, FullFolderGrowsByAClusterWhileOneIsFree) {
  ASSERT_EQ(Sh("mmd -i " + Quote(image) + " ::SUB"), 0);
  ToolsFill("SUB", cluster / 32 - 2);  // with "." and "..": its first cluster is full
  ASSERT_EQ(MtoolsClusters(image, "SUB").size(), 1u);
  // No cluster left for the folder: the file is refused and nothing changes.
  const auto free = static_cast<std::size_t>(MtoolsFreeBytes(image));
  ASSERT_EQ(Put({"FILL.DAT"}, std::string(free, 'f'), 64 * 1024), 0);
  const std::string bytes = Checksum(image);
  EXPECT_EQ(Put({"SUB", "NEW.TXT"}, ""), dos::kGeneralFailure);
  EXPECT_EQ(Checksum(image), bytes);

  ASSERT_EQ(Open(image)->DeleteFile({"FILL.DAT"}), 0);
  ASSERT_EQ(Put({"SUB", "NEW.TXT"}, "new"), 0);
  EXPECT_EQ(Read("SUB/NEW.TXT").bytes, "new");
  EXPECT_EQ(MtoolsClusters(image, "SUB").size(), 2u);
  EXPECT_EQ(MtoolsFreeBytes(image), static_cast<long long>(free - 2 * cluster));
  ExpectClean();
}

TEST_P(FatFileWriterTest, FullRootIsFixedExceptOnFat32) {
  const std::size_t slots = fat32() ? cluster / 32 : geometry.rootEntries;
  ToolsFill("", slots);
  ASSERT_EQ(MdirListing(image).at(0).size(), slots);
  const std::string bytes = Checksum(image);
  const long long free = MtoolsFreeBytes(image);
  const int rc = Put({"NEW.TXT"}, "new");
  if (fat32()) {
    // The root's chain grows by a cluster, as a folder's does.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Read("NEW.TXT").bytes, "new");
    EXPECT_EQ(MdirListing(image).at(0).size(), slots + 1);
    EXPECT_EQ(free - MtoolsFreeBytes(image), 2 * static_cast<long long>(cluster));
  } else {
    EXPECT_EQ(rc, dos::kAccessDenied);
    EXPECT_EQ(Checksum(image), bytes);
  }
  ExpectClean();
}

// Every write, read and flush of a copy fails in turn: the volume is left as
// it was (the replaced file whole), or, once the failure comes too late to
// fall in the copy, as the copy leaves it.
TEST_P(FatFileWriterTest, FailureAtAnyStepLeavesTheVolumeAsItWas) {
  const std::string old = Pattern(2 * cluster + 1, 'o');
  ToolsPut({{"OLD.DAT", old}});
  ASSERT_EQ(Sh("mmd -i " + Quote(image) + " ::SUB"), 0);
  ToolsFill("SUB", cluster / 32 - 2);  // a new file there needs a new cluster
  const std::string base = dir / "base.img";
  ASSERT_EQ(Sh("cp --sparse=always " + Quote(image) + " " + Quote(base)), 0);
  const Listing listing = MdirListing(image);
  const long long free = MtoolsFreeBytes(image);
  struct Copy {
    DosPath path;
    std::string toolsPath;
    std::string bytes;
  };
  const Copy copies[] = {{{"OLD.DAT"}, "OLD.DAT", Pattern(cluster + 1, 'r')},
                         {{"SUB", "NEW.DAT"}, "SUB/NEW.DAT", Pattern(cluster + 1, 'n')}};
  for (const Copy& copy : copies) {
    for (const FaultOp op : {FaultOp::kWrite, FaultOp::kRead, FaultOp::kFlush}) {
      int failed = 0;
      for (long k = 1;; ++k) {
        SCOPED_TRACE(copy.toolsPath + ", failing call " + std::to_string(k) + " of kind " +
                     std::to_string(static_cast<int>(op)));
        ASSERT_EQ(Sh("cp --sparse=always " + Quote(base) + " " + Quote(image)), 0);
        auto volume = Open(image);
        ASSERT_NE(volume, nullptr);
        int rc = 0;
        bool injected = false;
        {
          ScopedFaultPlan plan(FaultPlan{op, k, k % 2 == 0 ? ENOSPC : EIO, false});
          rc = qb::Put(*volume, copy.path, copy.bytes);
          injected = FaultInjected();
        }
        if (!injected) {
          EXPECT_EQ(rc, 0);
          EXPECT_EQ(Read(copy.toolsPath).bytes, copy.bytes);
          ExpectClean();
          break;
        }
        ++failed;
        EXPECT_NE(rc, 0);
        ExpectClean();
        EXPECT_EQ(MdirListing(image), listing);
        EXPECT_EQ(MtoolsFreeBytes(image), free);
        EXPECT_EQ(Read("OLD.DAT").bytes, old);
      }
      EXPECT_GT(failed, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FatFiles, FatFileWriterTest, ::testing::ValuesIn(kFormats),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace qb
