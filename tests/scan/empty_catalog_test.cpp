/*
 * Runs three catalog commands in turn on a catalog with no disks and checks that each rings the
 * bell once, shows a notice naming the catalog, ends on a single Return, leaves no message and
 * writes nothing to the catalog file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "maintenance_fixture.h"
#include "scan/add_edit_comment.h"
#include "scan/delete_disks.h"
#include "scan/delete_files.h"

namespace qb {
namespace {

using EmptyCatalogTest = test::MaintenanceTest;

TEST_F(EmptyCatalogTest, CommandsSaySoAndEnd) {
  const std::vector<std::pair<const char*, std::function<void(Session&)>>> commands = {
      {"Add/Edit Comment", AddEditComment},
      {"Delete Disk(s)", DeleteDisks},
      {"Delete File(s)", DeleteFiles},
  };
  MakeCatalog({}, 3);
  const std::string bytes = CatalogBytes();
  int bells = 0;
  for (const auto& entry : commands) {
    const auto& name = entry.first;
    const auto& command = entry.second;
    // The check runs while the notice waits for its key; bells carries the earlier commands'
    // bells, so the expected count rises by one each pass.
    term.Then([&] {
      EXPECT_EQ(DialogText(), " Databse TEST.QX7 has no disks.  Press Return to continue.") << name;
      EXPECT_EQ(term.bells(), bells + 1) << name;
    });
    term.Press(kKeyEnter);
    command(session);
    ++bells;
    EXPECT_EQ(term.pendingKeys(), 0u) << name;
    EXPECT_EQ(session.messageLine, "") << name;
    EXPECT_EQ(CatalogBytes(), bytes) << name;
  }
}

}  // namespace
}  // namespace qb
