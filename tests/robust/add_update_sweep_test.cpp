// Add/Update Disk(s) with every write, read, flush and rename failing in
// turn: a new diskette and the update of a catalogued one with comments, on
// a FAT image and on a folder drive.
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog.h"
#include "catalog/catalog_test_support.h"
#include "platform/fat_test_support.h"
#include "robust/fault_sweep.h"
#include "scan/add_update_disks.h"
#include "support/catalog_reads.h"

namespace qb {
namespace {

using test::FaultSweepTest;
using test::SweepCase;
using test::SweepCaseName;
using test::World;

constexpr const char* kNotices = "\r\r\r\r";

// The diskette WORK1 as first catalogued and as changed since (B.TXT gone,
// D.TXT new), and a catalog that holds the first form with comments on
// A.TXT and C.TXT, and another disk OTHER with a comment of its own.
struct Prepared {
  std::string catalog;  // TEST.QX7 bytes
  std::string firstImage, changedImage;
};

const Prepared& Prepare() {
  static const Prepared prepared = [] {
    Prepared p;
    qb::TempFolder temp;
    const std::string src = temp.MakeFolder("src");
    temp.Write("src/A.TXT", "a");
    temp.Write("src/B.TXT", "b");
    temp.Write("src/C.TXT", "c");
    temp.Write("src/D.TXT", "d");
    temp.Write("src/SUB/E.TXT", "e");
    const std::string img = temp / "work1.img";
    const std::string other = temp / "other.img";
    const std::string q = fattest::Quote(img);
    EXPECT_EQ(
        fattest::Sh("set -e; cd " + fattest::Quote(src) + "; mformat -C -f 720 -v WORK1 -i " + q +
                    " ::; mcopy -i " + q + " A.TXT B.TXT C.TXT ::; mmd -i " + q +
                    " ::SUB; mcopy -i " + q + " SUB/E.TXT ::SUB/; mformat -C -f 360 -v OTHER -i " +
                    fattest::Quote(other) + " ::; mcopy -i " + fattest::Quote(other) + " D.TXT ::"),
        0);
    p.firstImage = ReadAll(img);

    World w;
    EXPECT_TRUE(CreateCatalog(w.home, "TEST.QX7", 5).ok());
    w.session.settings.catalogName = "TEST.QX7";
    EXPECT_TRUE(w.session.catalog.Load(w.session.programDir, "TEST.QX7").ok());
    for (const std::string& disk : {other, img}) {
      w.dos.MapDrive('A', disk);
      w.term.Type("\r\x1b");
      AddUpdateDisks(w.session);
      EXPECT_TRUE(w.session.catalog.Reload().ok());
    }
    // Comments on the first and third file of each disk.
    for (const DiskRecord& disk : w.session.catalog.disks()) {
      std::vector<FileEntry> files;
      EXPECT_TRUE(
          test::ReadInto(w.session.catalog.ReadFileList(disk.listPos, disk.fileCount), files));
      for (std::size_t k = 0; k < files.size(); k += 2) {
        std::int32_t at = 0;
        EXPECT_TRUE(w.session.catalog
                        .WriteComment(files[k].position, 0, 0, "about " + files[k].fileName, at)
                        .ok());
      }
    }
    p.catalog = ReadAll(w.home + "/TEST.QX7");
    EXPECT_EQ(fattest::Sh("set -e; cd " + fattest::Quote(src) + "; mdel -i " + q +
                          " ::B.TXT; mcopy -i " + q + " D.TXT ::"),
              0);
    p.changedImage = ReadAll(img);
    return p;
  }();
  return prepared;
}

enum class Drive { kFat, kFolder };

// Puts WORK1 (first or changed form) in drive A: as an image or a folder.
void InsertDisk(World& w, Drive drive, bool changed) {
  if (drive == Drive::kFat) {
    const std::string img = w.temp / "disk.img";
    WriteAll(img, changed ? Prepare().changedImage : Prepare().firstImage);
    w.dos.MapDrive('A', img);
    return;
  }
  const std::string folder = w.temp.MakeFolder("disk");
  w.temp.Write("disk/A.TXT", "a");
  if (!changed) w.temp.Write("disk/B.TXT", "b");
  w.temp.Write("disk/C.TXT", "c");
  if (changed) w.temp.Write("disk/D.TXT", "d");
  w.temp.Write("disk/SUB/E.TXT", "e");
  w.temp.Write("disk/.volume-label", "WORK1\n");
  w.dos.MapDrive('A', folder);
}

void OpenCatalog(World& w, const std::string& bytes) {
  WriteAll(w.home + "/TEST.QX7", bytes);
  w.session.settings.catalogName = "TEST.QX7";
  ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, "TEST.QX7").ok());
}

std::vector<SweepCase> Cases() {
  std::vector<SweepCase> cases;
  for (Drive drive : {Drive::kFat, Drive::kFolder}) {
    const std::string kind = drive == Drive::kFat ? " on a FAT image" : " on a folder drive";
    cases.push_back({"Add a new disk" + kind,
                     [drive](World& w) {
                       ASSERT_TRUE(CreateCatalog(w.home, "TEST.QX7", 5).ok());
                       OpenCatalog(w, ReadAll(w.home + "/TEST.QX7"));
                       InsertDisk(w, drive, false);
                       w.term.Type(std::string("\r\x1b") + kNotices);
                     },
                     [](World& w) { AddUpdateDisks(w.session); }});
    cases.push_back({"Update a disk with comments" + kind,
                     [drive](World& w) {
                       OpenCatalog(w, Prepare().catalog);
                       InsertDisk(w, drive, true);
                       w.term.Type(std::string("\ry\r\x1b") + kNotices);
                     },
                     [](World& w) { AddUpdateDisks(w.session); }});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AddUpdate, FaultSweepTest, ::testing::ValuesIn(Cases()), SweepCaseName);

}  // namespace
}  // namespace qb
