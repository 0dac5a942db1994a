// Another program renames a file over the open catalog while Add/Update
// waits for the next diskette (a restore of a backup, a sync tool): the
// disk read then is never written into the replaced file, where it would be
// lost with a message that says it was added. The user is told, the loop
// reads the catalog at its name again, and the next Add/Update writes there.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "disk_session.h"
#include "support/catalog_reads.h"

namespace qb::test {
namespace {

class ReplacedCatalogTest : public DiskSessionTest {};

TEST_F(ReplacedCatalogTest, AddUpdateNeverWritesIntoTheReplacedFile) {
  const std::string disk1 = MakeDisk(DriveKind::kFat, "disk1", {"DISK1", {{"A.TXT", "a"}}});
  const std::string disk2 = MakeDisk(DriveKind::kFat, "disk2", {"DISK2", {{"B.TXT", "b"}}});
  ASSERT_TRUE(CreateCatalog(home, "OTHER.QX7", 5).ok());
  dos.MapDrive('A', disk1);
  term.Type("\r");
  term.Then([&] {
    // At the prompt for the next diskette: the file is replaced, DISK2 goes in.
    ASSERT_EQ(std::rename((home + "/OTHER.QX7").c_str(), CatalogPath().c_str()), 0);
    dos.MapDrive('A', disk2);
  });
  term.Type("\r");
  // The command ends at the refusal; it does not go on to the next diskette.
  EXPECT_FALSE(RunUntilKeysRunOut([&] { AddUpdateDisks(session); }));
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(session.messageLine,
            " Database TEST.QX7 was replaced or removed by another program; not changed.  Disk "
            "DISK2 not added to database.");
  EXPECT_EQ(MessageBoxText().find("DISK2 added"), std::string::npos) << MessageBoxText();

  // The next turn of the loop reads the catalog at its name again.
  EXPECT_TRUE(session.catalog.CatchUp());
  EXPECT_EQ(session.catalog.capacity(), 5);
  session.messageLine.clear();
  term.Type("\r\x1b");
  AddUpdateDisks(session);
  EXPECT_EQ(MessageBoxText(), "Disk DISK2 added to database O.K.");

  // Read afresh, as a new start would: what was reported added is there.
  Catalog again;
  ASSERT_TRUE(again.Load(home, "TEST.QX7").ok());
  std::optional<std::int32_t> slot;
  ASSERT_TRUE(test::ReadInto(again.FindDiskSlot("DISK2"), slot));
  EXPECT_NE(slot, std::nullopt);
  EXPECT_EQ(again.capacity(), 5);
}

}  // namespace
}  // namespace qb::test
