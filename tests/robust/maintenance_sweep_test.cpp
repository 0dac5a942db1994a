// Add/Edit Comment, Delete Disk(s) and Delete File(s) (with its re-read of
// the diskette) with every write, read, flush and rename failing in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog_test_support.h"
#include "platform/fat_test_support.h"
#include "platform/keys.h"
#include "robust/fault_sweep.h"
#include "scan/add_edit_comment.h"
#include "scan/add_update_disks.h"
#include "scan/delete_disks.h"
#include "scan/delete_files.h"
#include "support/catalog_fixture.h"
#include "support/catalog_reads.h"
#include "support/test_keys.h"

namespace qb {
namespace {

using test::FaultSweepTest;
using test::SweepCase;
using test::SweepCaseName;
using test::World;

// Four Returns typed after the delete cases' confirming keys, to answer the notices that follow.
constexpr const char* kNotices = "\r\r\r\r";

// ALPHA's first and third files have comments; X and Z have some too.
void OpenFixture(World& w) {
  // Four disks in a catalog with room for six; an ASSERT here leaves only this helper, so the
  // case's setup goes on after it.
  ASSERT_TRUE(test::WriteCatalogFixture(
                  w.session.catalog, w.home, "TEST.QX7",
                  {{"ALPHA", 100, {{"A.TXT", "first"}, {"B.TXT", ""}, {"C.TXT", "third one"}}},
                   {"X", 1, {{"X1.TXT", "ten chars!"}, {"X2.TXT", "five!"}}},
                   {"Y", 2, {{"Y1.TXT", ""}}},
                   {"Z", 3, {{"Z1.TXT", ""}, {"Z2.TXT", "twenty characters!!!"}}}},
                  6)
                  .ok());
  w.session.settings.catalogName = "TEST.QX7";
}

// Every key is pressed first and the text typed after it, so the text always lands behind the keys
// in the queue.
void Keys(World& w, std::initializer_list<Key> keys, const std::string& text = "") {
  for (const Key& key : keys) w.term.Press(key);
  w.term.Type(text);
}

using namespace test::keys;

// The case's own keys come between the fixture and three Escapes, all queued before the command
// runs, so the Escapes back out of whatever screens the case leaves open.
SweepCase CommentCase(const std::string& name, std::function<void(World&)> keys) {
  return {"Add/Edit Comment: " + name,
          [keys](World& w) {
            OpenFixture(w);
            keys(w);
            Keys(w, {kKeyEsc, kKeyEsc, kKeyEsc});
          },
          [](World& w) { AddEditComment(w.session); }};
}

// A diskette A with three files and a folder, as a FAT image made once (a
// failed read of the folder leaves the re-read with the root's files).
const std::string& DisketteImage() {
  // Built once per process from a scratch folder as a 360 KB FAT image labelled A, with three root
  // files and SUB/DEEP.TXT. EXPECT rather than ASSERT because ASSERT cannot be used in a lambda
  // that returns a string.
  static const std::string image = [] {
    qb::TempFolder temp;
    temp.Write("src/BBB.TXT", "one");
    temp.Write("src/CCC.TXT", "two");
    temp.Write("src/KEEP.TXT", "keep");
    temp.Write("src/DEEP.TXT", "deep");
    const std::string img = fattest::Quote(temp / "a.img");
    EXPECT_EQ(
        fattest::Sh("set -e; cd " + fattest::Quote(temp / "src") + "; mformat -C -f 360 -v A -i " +
                    img + " ::; mcopy -i " + img + " BBB.TXT CCC.TXT KEEP.TXT ::; mmd -i " + img +
                    " ::SUB; mcopy -i " + img + " DEEP.TXT ::SUB"),
        0);
    // The bytes are read before the scratch folder is removed at the end of the lambda; each case
    // writes its own copy.
    return ReadAll(temp / "a.img");
  }();
  return image;
}

// fat picks the image; otherwise a folder drive gets the same files and the same label A, so both
// runs start from the same diskette.
SweepCase DeleteFilesCase(bool fat) {
  return {
      std::string("Delete File(s) with its re-read") +
          (fat ? " on a FAT image" : " on a folder drive"),
      [fat](World& w) {
        ASSERT_TRUE(CreateCatalog(w.home, "TEST.QX7", 4).ok());
        w.session.settings.catalogName = "TEST.QX7";
        ASSERT_TRUE(w.session.catalog.Load(w.session.programDir, "TEST.QX7").ok());
        std::string drive;
        if (fat) {
          drive = w.temp / "a.img";
          WriteAll(drive, DisketteImage());
        } else {
          drive = w.temp.MakeFolder("a");
          w.temp.Write("a/BBB.TXT", "one");
          w.temp.Write("a/CCC.TXT", "two");
          w.temp.Write("a/KEEP.TXT", "keep");
          w.temp.Write("a/SUB/DEEP.TXT", "deep");
          w.temp.Write("a/.volume-label", "A\n");
        }
        w.dos.MapDrive('A', drive);
        // A Return and an Escape read the diskette once into the empty catalog.
        w.term.Type("\r\x1b");
        AddUpdateDisks(w.session);
        ASSERT_TRUE(w.session.catalog.Reload().ok());
        // A comment the re-read must carry over.
        std::vector<FileEntry> files;
        const DiskRecord disk = w.session.catalog.disks().at(0);
        ASSERT_TRUE(
            test::ReadInto(w.session.catalog.ReadFileList(disk.listPos, disk.fileCount), files));
        std::int32_t at = 0;
        // The comment goes on the third file of the stored list; the reload lets the session see
        // it before the sweep.
        ASSERT_TRUE(w.session.catalog.WriteComment(files.at(2).position, 0, 0, "kept", at).ok());
        ASSERT_TRUE(w.session.catalog.Reload().ok());
        // Cleared so that any message left there comes from the swept run, not from the setup.
        w.session.messageLine.clear();
        // Mark BBB.TXT, confirm, and Return at the diskette prompt.
        Keys(w, {kKeySpace, kKeyEnter}, std::string("Y\r\r") + kNotices);
      },
      [](World& w) { DeleteFiles(w.session); }};
}

// Each case gives a name, a setup that loads the catalog and queues keys, and the command to run
// under the faults.
std::vector<SweepCase> Cases() {
  return {
      CommentCase("a longer comment, appended",
                  [](World& w) {
                    Keys(w, {kKeyEnter, kKeyEnter, Extended(scan::kEnd)}, " and more\r");
                  }),
      CommentCase("a shorter comment, in place",
                  [](World& w) {
                    Keys(w, {kKeyEnter, kKeyEnter, Extended(scan::kCtrlEnd)}, "ab\r");
                  }),
      CommentCase("a new comment",
                  [](World& w) {
                    Keys(w, {kKeyEnter, kDown, kKeyEnter}, "new\r");
                  }),
      {"Delete Disk(s)",
       [](World& w) {
         // Space marks the disk under the cursor and moves the cursor down.
         OpenFixture(w);
         // X (the cursor moves on to Y), then Z.
         Keys(w, {kDown, kKeySpace, kDown, kKeySpace, kKeyEnter}, std::string("y\r") + kNotices);
       },
       [](World& w) { DeleteDisks(w.session); }},
      DeleteFilesCase(true),
      DeleteFilesCase(false),
  };
}

// Every case becomes its own FaultSweepTest instance, named by SweepCaseName.
INSTANTIATE_TEST_SUITE_P(Maintenance, FaultSweepTest, ::testing::ValuesIn(Cases()), SweepCaseName);

}  // namespace
}  // namespace qb
